// The program itself, as a script would run it: init, adduser, serve, a stop by SIGTERM, and a
// restart that finds everything kept.
#include "Sqlite.h"

#include <BuildSettings.h>

#include "search/HttpCli.h"
#include "search/HttpExchange.h"
#include "util/Obscure.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

struct Result {
    int exitCode;
    QString out, err;
};

Result RunStandin(const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(QF_STANDIN_EXE), args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A serving process; the port comes from its first line.
class ServeProcess {
public:
    explicit ServeProcess(const QString& dir)
    {
        process_.start(QStringLiteral(QF_STANDIN_EXE), {QStringLiteral("serve"), dir, QStringLiteral("--port"), QStringLiteral("0")});
        const QRegularExpression portPattern(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        while (port_ == 0 && process_.waitForReadyRead(60'000)) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            const auto match = portPattern.match(output_);
            if (match.hasMatch())
                port_ = match.captured(1).toInt();
        }
    }
    ~ServeProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    int Port() const { return port_; }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // Sends SIGTERM and returns the exit code.
    int Terminate(QString* output)
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        process_.waitForFinished(60'000);
        *output = output_ + QString::fromUtf8(process_.readAllStandardOutput());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QString output_;
    int port_ = 0;
};

QString Login(const ServeProcess& server, const QString& name, const QString& password)
{
    THttpCli client;
    return HttpPostForm(client, server.Url(QStringLiteral("/Login")),
                        {QStringLiteral("UserName=") + ObscureText(name), QStringLiteral("Password=") + ObscureText(password)},
                        false, AnswerDecoding::Ansi);
}

void Tongji(const ServeProcess& server)
{
    THttpCli client;
    HttpPostForm(client, server.Url(QStringLiteral("/Tongji")),
                 {QStringLiteral("AppName=") + ObscureText(QStringLiteral("Quillfen")),
                  QStringLiteral("TongjiType=") + ObscureText(QStringLiteral("1"))},
                 true, AnswerDecoding::Ansi);
}

} // namespace

TEST(StandinCommands, InitAddUserServeStopAndServeAgain)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data folder"));

    const Result init = RunStandin({QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("500")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(dir + QStringLiteral("/standin.sqlite"))) << init.out.toStdString();
    const Result again = RunStandin({QStringLiteral("init"), dir});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists"))) << again.err.toStdString();

    const Result added = RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("王五")}, "正确的密码\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains(QStringLiteral("Added the account 王五")));
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("nobody")}, "").exitCode, 1);
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral(" padded")}, "pw\n").exitCode, 1);

    {
        ServeProcess server(dir);
        ASSERT_NE(server.Port(), 0);
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("正确的密码")), QLatin1String(R"({"LoginState":1})"));
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("错误的密码")), QLatin1String(R"({"LoginState":0})"));
        Tongji(server);
        THttpCli client;
        EXPECT_EQ(HttpGetText(client, server.Url(QStringLiteral("/Update/Client0.tw")), {}, AnswerDecoding::Ansi),
                  QStringLiteral("%1.%2.%3.%4").arg(QF_VERSION_MAJOR).arg(QF_VERSION_MINOR).arg(QF_VERSION_PATCH).arg(QF_VERSION_TWEAK));
        QString output;
        EXPECT_EQ(server.Terminate(&output), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("Stopped."))) << output.toStdString();
    }
    // A changed password and the statistics survive the restart.
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("王五")}, "新密码\n").exitCode, 0);
    {
        ServeProcess server(dir);
        ASSERT_NE(server.Port(), 0);
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("新密码")), QLatin1String(R"({"LoginState":1})"));
        Tongji(server);
        QString output;
        EXPECT_EQ(server.Terminate(&output), 0);
    }
    SqliteDb db((dir + QStringLiteral("/standin.sqlite")).toStdString(), SqliteDb::Mode::ReadOnly);
    SqliteStatement count = db.Prepare("SELECT count FROM statistics WHERE app_name = 'Quillfen' AND tongji_type = '1'");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 2);
}

TEST(StandinCommands, WrongUsageSaysHow)
{
    const Result none = RunStandin({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("usage:")));
    const Result help = RunStandin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"init DIR", "adduser DIR NAME", "serve DIR"})
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    EXPECT_EQ(RunStandin({QStringLiteral("serve"), QStringLiteral("/nonexistent/folder"), QStringLiteral("--port"), QStringLiteral("0")}).exitCode, 1);
    EXPECT_EQ(RunStandin({QStringLiteral("serve"), QStringLiteral("x"), QStringLiteral("--port"), QStringLiteral("http")}).exitCode, 2);
}
