// Every endpoint of the stand-in server, spoken to with the client's own requests.
#include "StandinTestSupport.h"

#include "NameTerms.h"
#include "SampleCatalogue.h"
#include "SitePages.h"
#include "Sqlite.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"

#include <QBuffer>
#include <QRegularExpression>

#include <set>

#include <nlohmann/json.hpp>

#include <fstream>
#include <gtest/gtest.h>

namespace {

// The trailing numbers are the ids, given by position; HashOf and the expected links rely on them,
// so a new entry belongs at the end. The first size, 3 x 1024^3, is above 2147483647 and would not
// survive a signed 32-bit size.
const std::vector<TestResource> kResources = {
    {"流浪地球.2019.1080p.mkv", 3'221'225'472}, // 1
    {"地球脉动 Planet Earth.mkv", 1'536},       // 2
    {"周杰伦 - 晴天.mp3", 5'000'000},           // 3
    {"Readme.txt", 12},                         // 4
};

const QString kLongName = QStringLiteral("a_user_name_long_enough_to_need_line_breaks_in_its_base64_form_1234567890");
const QString kLongPassword = QString(80, QChar(0x5BC6)); // 密 x 80

// The client's pattern for the size phrase of a result cell.
const QRegularExpression kSizePattern(
    QStringLiteral("文件大小：((\\d+\\,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-z,A-Z]+"));

// Fetches the body as raw bytes, with no text decoding, through the buffer that writes into the
// returned array. The status travels separately, so a 404 can be checked like a 200.
QByteArray GetBytes(const QString& url, int* status)
{
    THttpCli client;
    client.URL = url;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    client.RcvdStream = &buffer;
    // An HTTP error status arrives as an exception. It is swallowed because the caller judges the
    // status code, which is read after this block in both cases.
    try {
        client.Get();
    } catch (const EHttpError&) {
    }
    *status = client.StatusCode();
    return bytes;
}

int GetStatus(const QString& url)
{
    int status = 0;
    GetBytes(url, &status);
    return status;
}

// An answer that is not valid JSON makes parse throw, which fails the calling test.
nlohmann::json SearchJson(const RunningServer& server, const QString& keywords)
{
    return nlohmann::json::parse(PostSearch(server, keywords).toStdString());
}

// googletest builds a new fixture for each test, so accounts, statistics and update files do not
// leak between tests. The folder is declared before the server: it is filled before the server
// opens it, and the server is stopped before the folder is removed.
class StandinEndpoints : public ::testing::Test {
protected:
    TestDataFolder data{kResources, {{QStringLiteral("张三"), QStringLiteral("密码123")}, {kLongName, kLongPassword}}};
    RunningServer server{data.Folder()};
};

} // namespace

// Covers a wrong last character, an empty password, a known password under an unknown name, and
// both fields empty. Each refusal must give the same answer, so the reply does not tell whether
// the name exists.
TEST_F(StandinEndpoints, LoginAcceptsTheRightPasswordOnly)
{
    const struct {
        QString name, password;
        const char* answer;
    } cases[] = {
        {QStringLiteral("张三"), QStringLiteral("密码123"), R"({"LoginState":1})"},
        {kLongName, kLongPassword, R"({"LoginState":1})"}, // CR LF inside both fields
        {QStringLiteral("张三"), QStringLiteral("密码124"), R"({"LoginState":0})"},
        {QStringLiteral("张三"), QString(), R"({"LoginState":0})"},
        {QStringLiteral("李四"), QStringLiteral("密码123"), R"({"LoginState":0})"},
        {QString(), QString(), R"({"LoginState":0})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostLogin(server, c.name, c.password), QLatin1String(c.answer)) << c.name.toStdString();
}

// Two posts of type 1 must share one row with count 2, while type 2 gets a row of its own.
TEST_F(StandinEndpoints, StatisticsAreCountedPerApplicationAndType)
{
    PostTongji(server, QStringLiteral("Quillfen"), QStringLiteral("1"));
    PostTongji(server, QStringLiteral("Quillfen"), QStringLiteral("1"));
    PostTongji(server, QStringLiteral("Quillfen"), QStringLiteral("2"));
    // A second, read-only connection looks at the table while the server is still running on the
    // same database.
    SqliteDb db(data.Folder().Database().string(), SqliteDb::Mode::ReadOnly);
    SqliteStatement counts = db.Prepare("SELECT app_name, tongji_type, count FROM statistics ORDER BY tongji_type");
    ASSERT_TRUE(counts.Step());
    EXPECT_EQ(counts.ColumnText(0), "Quillfen");
    EXPECT_EQ(counts.ColumnText(1), "1");
    EXPECT_EQ(counts.ColumnInt64(2), 2);
    ASSERT_TRUE(counts.Step());
    EXPECT_EQ(counts.ColumnText(1), "2");
    EXPECT_EQ(counts.ColumnInt64(2), 1);
    // No third row: a repeated post raises the count and does not insert again.
    EXPECT_FALSE(counts.Step());
}

// Both names hold the word. The first has 19 characters and the second 21, so the shorter one
// leads.
TEST_F(StandinEndpoints, SearchAnswersTheMatchesAsTheClientReadsThem)
{
    const nlohmann::json answer = SearchJson(server, QStringLiteral("地球"));
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0]["DIT_NAME"], "流浪地球.2019.1080p.mkv");
    // The library compares 3221225472.0 equal to the integer, so the value check below would also
    // pass for a floating-point number. The type is therefore checked on its own.
    ASSERT_TRUE(answer[0]["DIT_SIZE"].is_number_integer());
    EXPECT_EQ(answer[0]["DIT_SIZE"], 3'221'225'472);
    EXPECT_EQ(answer[0]["DIT_ED2K"],
              "ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|" + TestDataFolder::HashOf(1) + "|/");
    EXPECT_EQ(answer[1]["DIT_NAME"], "地球脉动 Planet Earth.mkv");

    // The words are given in the reverse of their order in the name, and still have to find it.
    EXPECT_EQ(PostSearch(server, QStringLiteral("晴天 周杰伦")).toStdString().find("周杰伦 - 晴天.mp3")
                  != std::string::npos,
              true);
    EXPECT_EQ(PostSearch(server, QStringLiteral("没有这个")), QByteArray("[]"));
    // Quote, OR and star must be taken as plain text: the answer is an empty array, neither a list
    // of everything nor an error.
    EXPECT_EQ(PostSearch(server, QStringLiteral("\" OR *")), QByteArray("[]"));
}

// All four names contain a dot, and their lengths in id order are 19, 21, 12 and 10. With a cap of
// 2 the answer must be ids 4 and 3. A server that cut the list before sorting it would answer ids
// 1 and 2.
TEST(StandinSearchCap, AnswersAtMostTheCapBestFirst)
{
    TestDataFolder data{kResources};
    RunningServer server{data.Folder(), 2};
    const nlohmann::json answer = SearchJson(server, QStringLiteral("."));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0]["DIT_NAME"], "Readme.txt");
    EXPECT_EQ(answer[1]["DIT_NAME"], "周杰伦 - 晴天.mp3");
    // The result pages end where the answer ends.
    EXPECT_TRUE(GetResultPage(server, QStringLiteral("."), 1).contains(QStringLiteral("周杰伦 - 晴天.mp3")));
    // The cap holds for the HTML pages too: the third match must not appear on page 1, although
    // the page has room for it.
    EXPECT_FALSE(GetResultPage(server, QStringLiteral("."), 1).contains(QStringLiteral("流浪地球")));
    EXPECT_FALSE(GetResultPage(server, QStringLiteral("."), 2).contains(QStringLiteral("<table")));
}

// The sample catalogue that init writes: every match is answered, best first.
TEST(StandinSampleSearch, EveryMatchIsAnsweredBestFirst)
{
    const SampleDataFolder sample{3000};
    const DataFolder& folder = sample.Folder();
    RunningServer server{folder};
    SqliteDb db(folder.Database().string(), SqliteDb::Mode::ReadOnly);
    for (const char* word : {"the", "晴天", "地球", "肖申克的救赎", "中字", "王", "x", "1080p"}) {
        // Folded text is held as 32-bit characters, so the lengths compared below count characters
        // and not UTF-8 bytes.
        const std::u32string folded = FoldedText(QString::fromUtf8(word));
        // Every name that holds the word, found without the index.
        std::multiset<std::string> expected;
        SqliteStatement all = db.Prepare("SELECT name FROM resources");
        while (all.Step()) {
            if (MatchWord(FoldedText(QString::fromStdString(all.ColumnText(0))), folded) != WordMatch::None)
                expected.insert(all.ColumnText(0));
        }
        // These two bounds keep the comparison meaningful. With no expected name an empty answer
        // would pass, and a very common word could run into the server's cap and be cut short.
        ASSERT_FALSE(expected.empty()) << word;
        ASSERT_LT(expected.size(), 2000u) << word;
        const nlohmann::json answer = SearchJson(server, QString::fromUtf8(word));
        // A multiset, because the same name may occur in several rows and then has to be answered
        // as many times.
        std::multiset<std::string> found;
        // Whole-word matches before the others, shorter names first in each group.
        std::pair<int, qsizetype> last{0, 0};
        for (const auto& item : answer) {
            const std::string name = item["DIT_NAME"];
            found.insert(name);
            const std::u32string foldedName = FoldedText(QString::fromStdString(name));
            // Pairs compare by their first part and then by the second: a whole-word match of 30
            // characters, {0, 30}, comes before a partial match of 5, {1, 5}. Equal keys are
            // allowed in any order, hence the LE below.
            const std::pair<int, qsizetype> key{MatchWord(foldedName, folded) == WordMatch::Whole ? 0 : 1,
                                                static_cast<qsizetype>(foldedName.size())};
            EXPECT_LE(last, key) << word << ": " << name;
            last = key;
        }
        EXPECT_EQ(found, expected) << word;
    }
}

// The cases sit on the unit borders. 1048575 bytes are 1023.999 KB, which rounds to 1,024.00 but
// stays in KB, so the unit is chosen before rounding. 1073217536 is 1023.5 x 1048576 and shows the
// thousands comma.
TEST(SizePhrase, TakesTheFormsThatTheClientsPatternReads)
{
    const struct {
        std::int64_t bytes;
        const char* phrase;
    } cases[] = {
        {0, "文件大小：0 Bytes"},
        {1023, "文件大小：1023 Bytes"},
        {1024, "文件大小：1.00 KB"},
        {1536, "文件大小：1.50 KB"},
        {1048575, "文件大小：1,024.00 KB"},
        {1048576, "文件大小：1.00 MB"},
        {1073217536, "文件大小：1,023.50 MB"},
        {3221225472, "文件大小：3.00 GB"},
        {5ll << 40, "文件大小：5.00 TB"},
    };
    for (const auto& c : cases) {
        const QString phrase = QString::fromStdString(SizePhrase(c.bytes));
        EXPECT_EQ(phrase, QString::fromUtf8(c.phrase));
        const QRegularExpressionMatch match = kSizePattern.match(phrase);
        // The pattern is not anchored, so a match alone could cover just part of the phrase.
        // Comparing the captured text proves that the whole phrase is read.
        EXPECT_TRUE(match.hasMatch() && match.captured(0) == phrase) << c.phrase;
    }
}

// 25 matching names fill pages of 10, 10 and 5, and one other file must stay out. The markup in
// the names checks the escaping.
TEST(StandinResultPages, ServeTenResultsPerPageInTheSearchOrder)
{
    std::vector<TestResource> resources;
    std::vector<std::string> names;
    for (int i = 1; i <= 25; ++i)
        names.push_back("天空之城 第" + std::to_string(i) + "集 <b>&amp;.mkv");
    names.push_back("其他.txt");
    // The entries point into the strings of names, so that vector must be complete before this
    // loop and stay unchanged until the folder is built. Each size is 1000 times the id, which
    // ties a size phrase to its row.
    for (const std::string& name : names)
        resources.push_back({name.c_str(), 1000 * static_cast<std::int64_t>(resources.size() + 1)});
    TestDataFolder data{resources};
    RunningServer server{data.Folder()};

    // The lazy group ends at the nearest closing tag, and the option lets a cell run over several
    // lines.
    const QRegularExpression cellPattern(QStringLiteral("<td>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression linkPattern(QStringLiteral("<a href=\"([^\"]*)\"[^>]*>([^<]*)</a>"));
    int seen = 0;
    for (int page = 1; page <= 3; ++page) {
        const QString html = GetResultPage(server, QStringLiteral("天空 之城"), page);
        ASSERT_EQ(html.count(QString::fromLatin1(kResultTableTag)), 1) << page;
        auto cells = cellPattern.globalMatch(html);
        int inPage = 0;
        while (cells.hasNext()) {
            const QString cell = cells.next().captured(1);
            ++seen;
            ++inPage;
            // The running count equals the id because the search order is the insertion order
            // here: numbers 1 to 9 give names one character shorter than 10 to 25, and equal
            // lengths are expected in id order. The first cell of page 2 is therefore id 11.
            const std::int64_t id = seen;
            EXPECT_EQ(cell.count(QStringLiteral("<a ")), 1);
            const QRegularExpressionMatch link = linkPattern.match(cell);
            ASSERT_TRUE(link.hasMatch());
            EXPECT_EQ(link.captured(1), QStringLiteral("/d/%1.html").arg(id));
            // An unescaped tag in the name would already stop linkPattern, whose text part admits
            // no "<". The "&amp;" in the name must itself be escaped again.
            EXPECT_EQ(link.captured(2), QString::fromStdString(HtmlEscape(names[id - 1])));
            EXPECT_EQ(kSizePattern.match(cell).captured(0), QString::fromStdString(SizePhrase(1000 * id)));
        }
        EXPECT_EQ(inPage, page < 3 ? 10 : 5);
    }
    EXPECT_EQ(seen, 25);
    // Past the end, and without any match: no result table.
    EXPECT_FALSE(GetResultPage(server, QStringLiteral("天空之城"), 4).contains(QStringLiteral("<table")));
    EXPECT_FALSE(GetResultPage(server, QStringLiteral("没有"), 1).contains(QStringLiteral("<table")));
}

// Follows the link found on the result page instead of building it from the id, so the two pages
// are checked against each other.
TEST_F(StandinEndpoints, DetailPageCarriesTheEd2kLink)
{
    const QString html = GetResultPage(server, QStringLiteral("晴天"), 1);
    const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("<a href=\"(/d/\\d+\\.html)\"")).match(html);
    ASSERT_TRUE(link.hasMatch());
    THttpCli client;
    const QString detail =
        HttpGetText(client, server.Url(link.captured(1)), server.Url(QStringLiteral("/")), AnswerDecoding::Utf8);
    const QString ed2k = QStringLiteral("ed2k://|file|周杰伦 - 晴天.mp3|5000000|%1|/")
                             .arg(QString::fromStdString(TestDataFolder::HashOf(3)));
    EXPECT_TRUE(detail.contains(QStringLiteral("<a href=\"") + ed2k + QStringLiteral("\">"))) << detail.toStdString();
    // The catalogue holds ids 1 to 4, so 999 is well formed but unknown.
    EXPECT_EQ(GetStatus(server.Url(QStringLiteral("/d/999.html"))), 404);
}

TEST_F(StandinEndpoints, ForumPagesAreServed)
{
    THttpCli client;
    EXPECT_TRUE(
        HttpGetText(client, server.Url(QStringLiteral("/member.php?mod=tarnwickregister")), {}, AnswerDecoding::Utf8)
            .contains(QStringLiteral("注册")));
    EXPECT_TRUE(HttpGetText(client, server.Url(QStringLiteral("/member.php?mod=logging&action=login")), {},
                            AnswerDecoding::Utf8)
                    .contains(QStringLiteral("登录")));
    // The mod value selects the page, and an unknown one is an error, not a default page.
    EXPECT_EQ(GetStatus(server.Url(QStringLiteral("/member.php?mod=other"))), 404);
}

TEST_F(StandinEndpoints, UpdateFilesAreServedByteForByteAndMissingOnesAre404)
{
    // The explicit length is needed because the data contains zero bytes; without it the array
    // would end at the first one.
    const QByteArray package("7z\xBC\xAF\x27\x1C\0\x04 binary \xFF\x00 data", 24);
    const QByteArray signature(64, '\x5A');
    const auto write = [&](const char* name, const QByteArray& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next request asks for it. Binary mode keeps the bytes unchanged.
        std::ofstream(data.Folder().UpdateFolder() / name, std::ios::binary).write(bytes.constData(), bytes.size());
    };
    write("Client0.tw", "1.0.0.2");
    write("Client0.twp", package);
    int status = 0;
    EXPECT_EQ(GetBytes(server.Url(QStringLiteral("/Update/Client0.tw")), &status), QByteArray("1.0.0.2"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(GetBytes(server.Url(QStringLiteral("/Update/Client0.twp")), &status), package);
    EXPECT_EQ(status, 200);
    // Asked for before the file exists and again after it is written: the server has to look in
    // the folder anew and must not remember the miss.
    EXPECT_EQ(GetStatus(server.Url(QStringLiteral("/Update/Client0.twp.sig"))), 404);
    write("Client0.twp.sig", signature);
    EXPECT_EQ(GetBytes(server.Url(QStringLiteral("/Update/Client0.twp.sig")), &status), signature);
    EXPECT_EQ(status, 200);
}

TEST_F(StandinEndpoints, ASecondServerOnTheSamePortIsRefused)
{
    StandinOptions options;
    // The fixture's server was given a free port by the system, so its actual number is taken
    // here.
    options.port = server.Port();
    StandinServer second(data.Folder(), options);
    EXPECT_THROW(second.Bind(), std::runtime_error);
    // The failed attempt must leave the first server answering.
    EXPECT_EQ(PostLogin(server, QStringLiteral("张三"), QStringLiteral("密码123")),
              QLatin1String(R"({"LoginState":1})"));
}
