// The client's own readers take what the stand-in server serves: the search API answer and the
// result pages give the records the client expects.
#include "StandinTestSupport.h"

#include "SitePages.h"

#include "search/ResultPage.h"
#include "search/SearchApiAnswer.h"
#include "settings/UnitGlobalVars.h"
#include "util/FileSize.h"

#include <gtest/gtest.h>

namespace {

// Both tests store these four resources and search for 地球, which three of the names contain. The
// ids used in the tests are 1-based positions in this list, so id 4 is kResources[3], 地球仪.txt. Id
// 3 has no 地球 in its name and must not come back.
const std::vector<TestResource> kResources = {
    {"流浪地球.2019.1080p.mkv", 3'221'225'472},
    {"地球脉动 Planet Earth.mkv", 1'536},
    {"周杰伦 - 晴天.mp3", 5'000'000},
    {"地球仪.txt", 7},
};

} // namespace

TEST(ClientReadsStandin, SearchAnswerGivesTheClientsRecords)
{
    TestDataFolder data{kResources};
    RunningServer server{data.Folder()};
    const TSearchApiAnswer answer =
        ReadSearchApiAnswer(QString::fromUtf8(PostSearch(server, QStringLiteral("地球"))), QStringLiteral("地球"));
    ASSERT_TRUE(answer.IsArray);
    ASSERT_EQ(answer.Records.size(), 3u);
    // The names have 7, 19 and 21 characters, which gives the order 4, 1, 2. Adding or renaming a
    // resource with 地球 in its name changes this list and the count of 3.
    const int ids[] = {4, 1, 2}; // shorter names first
    for (size_t i = 0; i < 3; ++i) {
        const TestResource& r = kResources[static_cast<size_t>(ids[i] - 1)];
        const TSearchObj& record = *answer.Records[i];
        EXPECT_EQ(record.Caption, QString::fromUtf8(r.name));
        EXPECT_EQ(record.Size, QStringLiteral("文件大小：") + FormatFileSize(QString::number(r.size)));
        EXPECT_EQ(record.eMuleAddr, QStringLiteral("ed2k://|file|%1|%2|%3|/")
                                        .arg(QString::fromUtf8(r.name))
                                        .arg(r.size)
                                        .arg(QString::fromStdString(TestDataFolder::HashOf(ids[i]))));
    }
}

TEST(ClientReadsStandin, ResultPageGivesOneRecordPerResult)
{
    TestDataFolder data{kResources};
    RunningServer server{data.Folder()};
    // The w value is 地球 as percent-encoded UTF-8. The page itself is fetched by GetResultPage;
    // this address is handed to the reader, which must return it as the Referer of each record.
    const QString url = server.Url(QStringLiteral("/s.php?w=%E5%9C%B0%E7%90%83&order=0&page=1"));
    const QString html = GetResultPage(server, QStringLiteral("地球"), 1);
    std::unique_ptr<TSearchObjList> batch(ReadResultPage(html, url, QStringLiteral("地球")));
    // The pointers are copied into a vector of the test's own, so the list can be unlocked before
    // the checks. The batch stays alive until the test ends.
    const std::vector<TSearchObj*> records = batch->LockList();
    batch->UnlockList();
    ASSERT_EQ(records.size(), 3u);
    const int ids[] = {4, 1, 2}; // shorter names first
    for (size_t i = 0; i < 3; ++i) {
        const TestResource& r = kResources[static_cast<size_t>(ids[i] - 1)];
        EXPECT_EQ(records[i]->Caption, QString::fromUtf8(r.name));
        EXPECT_EQ(records[i]->SearchUrl, QString::fromStdString(DetailPath(ids[i])));
        EXPECT_EQ(records[i]->Size, QString::fromStdString(SizePhrase(r.size)));
        EXPECT_EQ(records[i]->Referer, url);
    }
    ClearSearchResultList();
}
