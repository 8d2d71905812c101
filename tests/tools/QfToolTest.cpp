/*
 * Starts the command line tool as a separate process and checks its exit code and both output
 * streams. Text commands are checked against fixed answers, wrong usage against status 1 with a
 * message on standard error alone, and get and post against a local server that echoes parts of
 * the request, so the tool's output shows what it sent.
 */
#include "support/RawHttpServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include "util/Obscure.h"

#include <BuildSettings.h>

// Two steps are needed: QF_STR expands its argument first, while QF_STR2 alone would quote the
// macro's name instead of its number.
#define QF_STR2(x) #x
#define QF_STR(x) QF_STR2(x)
#define QF_TEST_VERSION                                                                                                \
    QF_STR(QF_VERSION_MAJOR) "." QF_STR(QF_VERSION_MINOR) "." QF_STR(QF_VERSION_PATCH) "." QF_STR(QF_VERSION_TWEAK)

namespace {

QString ObscureTextForTest()
{
    return ObscureText(QStringLiteral("中文"));
}

struct Result {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Result RunTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QFTOOL_PATH), args);
    // With its input closed, a tool that reads standard input sees the end at once instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

TEST(QfTool, TextSubcommands)
{
    // Obscured text is Base64 with its halves swapped in these cases: "abc" is YWJj, giving JjYW,
    // and "a" is YQ==, giving ==YQ. Decoding YWJjYQ yields just "abc", as the incomplete last
    // group YQ adds nothing. The version case has the tool read its own program file.
    struct Case {
        QStringList args;
        QByteArray out;
    } cases[] = {
        {{"urlencode", "中文 a/b"}, "%E4%B8%AD%E6%96%87+a%2Fb\n"},
        {{"obscure", "abc"}, "JjYW\n"},
        {{"obscure", "a"}, "==YQ\n"},
        {{"unobscure", "JjYW"}, "abc\n"},
        {{"unobscure", ObscureTextForTest()}, "中文\n"},
        {{"base64", "encode", "ab"}, "YWI=\n"},
        {{"base64", "decode", "YWJjYQ"}, "abc\n"},
        {{"formatsize", "1048576"}, "1.00 MB \n"},
        {{"osversion", "2", "5", "1", "2600", "Service Pack 3"}, "Windows XP  5.1 build 2600 Service Pack 3\n"},
        {{"osversion", "2", "6", "2", "9200"}, "Windows   6.2 build 9200\n"},
        {{"version", QStringLiteral(QFTOOL_PATH)}, QByteArray(QF_TEST_VERSION) + "\n"},
    };
    for (const Case& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out, c.out) << c.args.join(' ').toStdString();
    }
}

TEST(QfTool, ErrorsGoToStandardErrorWithStatusOne)
{
    // The first entry is a call with no arguments at all; the others name an unknown command,
    // leave out arguments or give unusable ones.
    const QList<QStringList> bad = {
        {},      {"nosuchcommand"}, {"urlencode"}, {"osversion", "x", "5", "1", "2"}, {"version", "/no/such/file"},
        {"get"}, {"post"}};
    for (const QStringList& args : bad) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST(QfTool, GetAndPostOneExchange)
{
    // Twelve bytes of the agent are just "Mozilla/4.0" and the space after it, which keeps the
    // rest of the agent string out of the comparison.
    RawHttpServer server([](const RawHttpRequest& r, RawHttpConnection& c) {
        if (r.target == "/missing")
            c.Send(RawHttpServer::Answer(404, "no"));
        else
            c.Send(RawHttpServer::Answer(200, r.method + " " + r.body + " " + r.Header("User-Agent").left(12)));
    });
    Result r = RunTool({"post", server.Url(QStringLiteral("/Tongji")), "A=1", "B=2", "--default-agent"});
    EXPECT_EQ(r.out, QByteArray("POST A=1&B=2 Mozilla/4.0 \n"));
    r = RunTool({"get", server.Url(QStringLiteral("/page")), "--referer", "http://x/"});
    // Two spaces follow GET because the echoed body between them is empty.
    EXPECT_EQ(r.out, QByteArray("GET  Mozilla/4.0 \n"));
    // Requests are kept in order of arrival, so the last one is the get just made.
    EXPECT_EQ(server.Requests().back().Header("Referer"), QByteArray("http://x/"));
    r = RunTool({"get", server.Url(QStringLiteral("/missing"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("404"));
}
