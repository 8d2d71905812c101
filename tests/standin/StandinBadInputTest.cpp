// Bad requests: each gets a clear 4xx answer and a line in the server's log, and the server
// goes on answering.
#include "StandinTestSupport.h"

#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Base64.h"
#include "util/Obscure.h"

#include <gtest/gtest.h>

namespace {

// Writes the request out by hand, so a body can be malformed in ways the client would not send.
// Content-Length is taken from the real body, which keeps the HTTP framing correct and leaves the
// body as the one thing wrong.
QByteArray Post(const char* path, const QByteArray& body)
{
    return QByteArray("POST ") + path
           + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The target goes in unchanged, so broken escapes and encoded slashes reach the server as the
// table has them.
QByteArray Get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

// The result is not percent-encoded. The login and statistics cases send it as it is, while the
// search keywords in Value1 get UrlEncodeAnsi on top.
QByteArray Obscured(const QString& text)
{
    return ToAnsi(ObscureText(text));
}

// The obscured form of bytes that are not valid GBK.
QByteArray ObscuredBytes(const QByteArray& bytes)
{
    // Starts from raw bytes instead of a QString, so that bytes which form no GBK text can be sent
    // through the same Base64 and swap steps.
    return SwapObscuredEnds(QString::fromLatin1(Base64EncodeAnsi(bytes))).toLatin1();
}

} // namespace

// All cases run against one server, one after the other, so a request that harmed the server would
// show in the checks that follow it.
TEST(StandinBadInput, EachBadRequestGetsA4xxAndALogLineAndTheServerGoesOn)
{
    // The resource and the account are there for the good requests: the search after each bad one
    // and the login at the end.
    TestDataFolder data{{{"流浪地球.mkv", 100}}, {{QStringLiteral("user"), QStringLiteral("pass")}}};
    RunningServer server{data.Folder()};
    // This field and the next are valid by themselves, so a case built on them is refused for what
    // is added or left out.
    const QByteArray one = "GetType=" + Obscured(QStringLiteral("1"));
    const QByteArray user = "UserName=" + Obscured(QStringLiteral("user"));

    // The text in what is printed when a case fails. The case with too many words sends 17 of
    // them, a to q.
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"login body without fields", Post("/Login", "garbage"), 400},
        {"login without password", Post("/Login", user), 400},
        {"login field twice", Post("/Login", user + "&" + user + "&Password=" + Obscured(QStringLiteral("pass"))), 400},
        {"login bad Base64", Post("/Login", user + "&Password=@@@@"), 400},
        {"login invalid GBK", Post("/Login", user + "&Password=" + ObscuredBytes("\xFF\xFE\xFF")), 400},
        {"statistics without type", Post("/Tongji", "AppName=" + Obscured(QStringLiteral("Quillfen"))), 400},
        {"search of unknown type", Post("/QuillfenSearch", "GetType=" + Obscured(QStringLiteral("7")) + "&Value1="),
         400},
        {"search without keywords", Post("/QuillfenSearch", one), 400},
        {"search bad percent-encoding", Post("/QuillfenSearch", one + "&Value1=%ZZ"), 400},
        {"search keywords not Base64", Post("/QuillfenSearch", one + "&Value1=" + UrlEncodeAnsi("abc")), 400},
        {"search keywords invalid GBK",
         Post("/QuillfenSearch", one + "&Value1=" + UrlEncodeAnsi(ObscuredBytes("\x81"))), 400},
        {"search with too many words",
         Post("/QuillfenSearch",
              one + "&Value1=" + UrlEncodeAnsi(Obscured(QStringLiteral("a b c d e f g h i j k l m n o p q")))),
         400},
        {"oversize body", Post("/Login", QByteArray(200'000, 'A')), 413},
        {"result page bad percent-encoding", Get("/s.php?w=%E6%B5%8&order=0&page=1"), 400},
        {"result page invalid UTF-8", Get("/s.php?w=%FF%FE&order=0&page=1"), 400},
        {"result page without keywords", Get("/s.php?order=0&page=1"), 400},
        {"result page 0", Get("/s.php?w=a&order=0&page=0"), 400},
        {"result page not a number", Get("/s.php?w=a&order=0&page=1x"), 400},
        {"result page far beyond", Get("/s.php?w=a&order=0&page=99999999"), 400},
        {"update file outside the folder", Get("/Update/..%2Fstandin.sqlite"), 404},
        {"update file hidden", Get("/Update/.hidden"), 404},
        {"unknown path", Get("/nothing"), 404},
        {"address too long", Get("/s.php?w=" + QByteArray(20'000, 'a') + "&order=0&page=1"), 414},
        {"request line of garbage", "\x01\x02 garbage\r\n\r\n", 400},
    };
    size_t logLines = 0;
    for (const auto& c : cases) {
        QByteArray answer;
        EXPECT_EQ(RawStatus(server, c.request, &answer), c.status) << c.what << "\n" << answer.toStdString();
        // The answer says what was wrong, in a line of text.
        EXPECT_FALSE(answer.mid(answer.indexOf("\r\n\r\n") + 4).trimmed().isEmpty()) << c.what;
        const auto lines = server.LogLines();
        // Exactly one new line for each case. The good search at the end of each round is counted
        // here too, in the next round, so it must not log anything.
        EXPECT_EQ(lines.size(), logLines + 1) << c.what;
        // Taken from the real count, so one missing or extra line fails its own case and not all
        // the later ones.
        logLines = lines.size();
        // Still serving.
        EXPECT_TRUE(PostSearch(server, QStringLiteral("地球")).contains("流浪地球.mkv")) << c.what;
    }
    EXPECT_EQ(PostLogin(server, QStringLiteral("user"), QStringLiteral("pass")), QLatin1String(R"({"LoginState":1})"));
    // A log line names the status and the path, never the query or the body.
    const auto lines = server.LogLines();
    // The first line belongs to the first case, the login body without fields.
    EXPECT_NE(lines[0].find("400 POST /Login"), std::string::npos) << lines[0];
    // %E6 occurs in the query of the result page case with bad percent-encoding, so it would show
    // up here if queries were logged.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("%E6"), std::string::npos) << line;
}

// The limit is on the whole body and includes its last byte: 65,536 bytes are read and 65,537 are
// refused. The accepted sizes must also give the right search answer, so a body that was cut short
// or misread would fail.
TEST(StandinBodyLimit, FormBodiesUpTo64KBAreReadAndLargerOnesRefusedWith413)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}}};
    RunningServer server{data.Folder()};
    const QByteArray search =
        "GetType=" + Obscured(QStringLiteral("1")) + "&Value1=" + UrlEncodeAnsi(Obscured(QStringLiteral("地球")));
    // A field the server does not read pads the body to the size under test.
    auto padded = [&](qsizetype size) {
        // The size asked for counts the search fields and the Pad name too, so it must be at least
        // as long as start. The smallest size used is 8,192, well above that.
        const QByteArray start = search + "&Pad=";
        return start + QByteArray(size - start.size(), 'x');
    };
    const struct {
        qsizetype size;
        int status;
    } cases[] = {{8192, 200}, {8193, 200}, {32768, 200}, {65535, 200}, {65536, 200}, {65537, 413}, {200'000, 413}};
    for (const auto& c : cases) {
        QByteArray answer;
        EXPECT_EQ(RawStatus(server, Post("/QuillfenSearch", padded(c.size)), &answer), c.status) << c.size;
        if (c.status == 200) {
            EXPECT_TRUE(answer.contains("流浪地球.mkv")) << c.size;
        }
    }
    // The client's own request for a long keyword: 3,000 Chinese characters take about 8.6 KB.
    const QString keyword = QString(3000, QChar(0x5730)); // 地
    // Each character is two bytes in GBK, so 6,000 bytes become 8,000 Base64 characters. The line
    // breaks between them, percent-encoded, bring the value above 8,192.
    EXPECT_GT(UrlEncodeAnsi(Obscured(keyword)).size(), 8192);
    // An empty array is the normal answer when nothing matches, so the long keyword was read and
    // searched for and not refused.
    EXPECT_EQ(PostSearch(server, keyword), QByteArray("[]"));
}
