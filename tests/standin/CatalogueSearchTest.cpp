// The catalogue's search: every word must occur in a name, however long the word is, and words
// are plain text whatever FTS5 or LIKE would make of them.
#include "StandinTestSupport.h"

#include "Catalogue.h"
#include "KeywordQuery.h"
#include "SampleCatalogue.h"
#include "Sqlite.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const std::vector<TestResource> kNames = {
    {"流浪地球.2019.1080p.mkv", 1},          // 1
    {"地球脉动 Planet Earth.mkv", 2},         // 2
    {"周杰伦 - 晴天.mp3", 3},                 // 3
    {"晴天娃娃.txt", 4},                      // 4
    {"A OR B \"quoted\" (x*).zip", 5},        // 5
    {"100%_done.txt", 6},                     // 6
    {"100 done.txt", 7},                      // 7
    {"NEAR(a b) name:abc.txt", 8},            // 8
    {"x.mp4", 9},                             // 9
    {"Matrix Reloaded 中字.avi", 10},         // 10
};

class CatalogueSearch : public ::testing::Test {
protected:
    TestDataFolder data{kNames};
    std::unique_ptr<SqliteDb> db = OpenDataFolder(data.Folder());
    CatalogueReader reader{*db};

    std::vector<std::int64_t> Found(const QString& keywords, int limit = 100, int offset = 0)
    {
        std::vector<std::int64_t> ids;
        for (const Resource& r : reader.Search(ParseKeywords(keywords), limit, offset))
            ids.push_back(r.id);
        return ids;
    }
};

using Ids = std::vector<std::int64_t>;

} // namespace

TEST_F(CatalogueSearch, FindsEveryNameThatHoldsEveryWord)
{
    const struct {
        const char* keywords;
        Ids expected;
    } cases[] = {
        {"地球", {1, 2}},              // a two-character Chinese word (bigrams)
        {"流浪地球", {1}},             // trigrams
        {"晴天", {3, 4}},
        {"晴天 周杰伦", {3}},          // two words, both required
        {"  晴天\t娃娃 ", {4}},
        {"matrix", {10}},              // letter case of A-Z ignored
        {"MKV", {1, 2}},
        {"中", {10}},                  // a single character scans
        {"x", {4, 5, 6, 7, 8, 9, 10}}, // ".txt" holds an x too
        {"earth 地球", {2}},
        {"地球 1080p", {1}},
        {"", {}},
        {"   ", {}},
        {"nothing-like-this", {}},
        // Query syntax is plain text.
        {"OR", {5}},
        {"\"quoted\"", {5}},
        {"(x*)", {5}},
        {"*", {5}},
        {"\"", {5}},
        {"NEAR(a", {8}},
        {"name:abc", {8}},
        {"100%", {6}},                 // LIKE wildcards are plain text too
        {"%", {6}},
        {"_", {6}},
        {"0%_", {6}},
        {"100", {6, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(QString::fromUtf8(c.keywords)), c.expected) << c.keywords;
}

TEST_F(CatalogueSearch, PagesThroughMatchesInCatalogueOrder)
{
    // "t": 2, 4, 5, 6, 7, 8, 10.
    EXPECT_EQ(Found("t", 2, 0), (Ids{2, 4}));
    EXPECT_EQ(Found("t", 2, 2), (Ids{5, 6}));
    EXPECT_EQ(Found("t", 100, 6), (Ids{10}));
    EXPECT_EQ(Found("t", 100, 9), (Ids{}));
    EXPECT_EQ(Found("地球", 1, 1), (Ids{2}));
}

TEST(KeywordQuery, RefusesTooManyWords)
{
    QStringList words;
    for (int i = 0; i < kMaxKeywordWords; ++i)
        words << QStringLiteral("w%1").arg(i);
    EXPECT_NO_THROW(ParseKeywords(words.join(QLatin1Char(' '))));
    words << QStringLiteral("one more");
    EXPECT_THROW(ParseKeywords(words.join(QLatin1Char(' '))), KeywordError);
}

TEST(SampleCatalogue, GivesVariedValidResources)
{
    SampleCatalogue samples;
    int chinese = 0, latinOnly = 0, video = 0, music = 0, other = 0;
    std::int64_t smallest = INT64_MAX, largest = 0;
    for (int i = 0; i < 2000; ++i) {
        const SampleResource r = samples.Next();
        ASSERT_FALSE(r.name.contains(QLatin1Char('|')));
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(QString::fromStdString(r.hashHex)).hasMatch());
        const QString kind = QString::fromLatin1(ResourceKind(r.name));
        video += kind == QLatin1String("video");
        music += kind == QLatin1String("music");
        other += kind == QLatin1String("other");
        if (r.name.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            ++chinese;
        else
            ++latinOnly;
        smallest = std::min(smallest, r.size);
        largest = std::max(largest, r.size);
    }
    EXPECT_GT(video, 200);
    EXPECT_GT(music, 200);
    EXPECT_GT(other, 200);
    EXPECT_GT(chinese, 200);
    EXPECT_GT(latinOnly, 20);
    EXPECT_LT(smallest, 1024);
    EXPECT_GT(largest, 4ll << 30);
    // The same count always gives the same catalogue.
    SampleCatalogue again;
    EXPECT_EQ(again.Next().name, SampleCatalogue().Next().name);
}

TEST(ResourceKind, FollowsTheClientsExtensionTables)
{
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.MKV")), "video");
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.b.flac")), "music");
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.zip")), "other");
    EXPECT_STREQ(ResourceKind(QStringLiteral("noextension")), "other");
}
