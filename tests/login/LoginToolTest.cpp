// qftool login: one account check from the command line, the password on standard input.
#include "login/UnitLoginCheckThread.h"
#include "support/RawHttpServer.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Blocks this thread until the tool ends, so a server it talks to must answer from another thread.
Result RunTool(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral(QFTOOL_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

TEST(LoginTool, PrintsTheAnswerOfOneCheck)
{
    // The body a check sends for the right password; any other body is refused.
    const QByteArray good = LoginRequestBody(QStringLiteral("用户"), QStringLiteral("right pw"));
    RawHttpServer server([&](const RawHttpRequest& r, RawHttpConnection& c) {
        c.Send(RawHttpServer::Answer(200, r.body == good ? "{\"LoginState\":1}" : "{\"LoginState\":0}"));
    });
    const QString url = server.Url(QStringLiteral("/Login"));
    struct Case {
        QByteArray input;
        QByteArray out;
    };
    // One line end, LF or CR LF, is not part of the password, and input without one works as well.
    const Case cases[] = {{"right pw\n", "1\n"}, {"right pw\r\n", "1\n"}, {"right pw", "1\n"}, {"wrong\n", "0\n"}};
    for (const Case& c : cases) {
        const Result r =
            RunTool({QStringLiteral("login"), QStringLiteral("用户"), QStringLiteral("--url"), url}, c.input);
        EXPECT_EQ(r.exitCode, 0) << c.input.constData() << "|" << r.err.constData() << "|" << r.out.constData();
        EXPECT_EQ(r.out, c.out) << c.input.constData();
    }
    // One request for each of the four runs: the tool does not try again after a refusal.
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(LoginTool, UsageErrors)
{
    // In turn: no name, one argument too many, --url without its address, and an extra word after
    // window login. Standard output stays empty, so an error cannot be taken for an answer.
    for (const QStringList& args :
         QList<QStringList>{{"login"}, {"login", "a", "b"}, {"login", "a", "--url"}, {"window", "login", "extra"}}) {
        const Result r = RunTool(args, {});
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}
