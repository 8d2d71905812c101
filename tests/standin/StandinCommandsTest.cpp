// The program itself, as a script would run it: init, adduser, serve, a stop by SIGTERM, and a
// restart that finds everything kept.
#include "Accounts.h"
#include "Catalogue.h"
#include "DataFolder.h"
#include "Sqlite.h"
#include "StandinTestSupport.h"

#include <BuildSettings.h>

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "util/Obscure.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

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
    // Closing the channel gives the program an end of input. Commands that read standard input,
    // such as adduser and import with -, would otherwise go on waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(120'000);
    // A process that crashed or was killed gets -1, which differs from every exit code the tests
    // expect.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A serving process; the port comes from its first line.
class ServeProcess {
public:
    explicit ServeProcess(const QString& dir,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(QF_STANDIN_EXE),
                       {QStringLiteral("serve"), dir, QStringLiteral("--port"), QStringLiteral("0")});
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
    // What was read while looking for the port is kept, so Terminate can return the output from
    // the start.
    QString output_;
    int port_ = 0;
};

// Logs in with the client's own HTTP and obscuring code and returns the answer's text. A wrong
// password is also a normal answer, with LoginState 0.
QString Login(const ServeProcess& server, const QString& name, const QString& password)
{
    THttpCli client;
    return HttpPostForm(
        client, server.Url(QStringLiteral("/Login")),
        {QStringLiteral("UserName=") + ObscureText(name), QStringLiteral("Password=") + ObscureText(password)}, false,
        AnswerDecoding::Ansi);
}

// Adds one to the count of a single row, Quillfen with type 1. The test calls it once in each of
// two server runs.
void Tongji(const ServeProcess& server)
{
    THttpCli client;
    HttpPostForm(client, server.Url(QStringLiteral("/Tongji")),
                 {QStringLiteral("AppName=") + ObscureText(QStringLiteral("Quillfen")),
                  QStringLiteral("TongjiType=") + ObscureText(QStringLiteral("1"))},
                 true, AnswerDecoding::Ansi);
}

// Writes the lines to the file, one a line; false when it could not be written.
bool WriteLines(const QString& file, const QStringList& lines)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(lines.join(QLatin1Char('\n')).toUtf8()) >= 0;
}

// The numbers of the lines of the file that an import's error output reports, in its order.
QList<int> ReportedLines(const QString& file, const QString& err)
{
    QList<int> numbers;
    const QRegularExpression report(QRegularExpression::escape(file) + QStringLiteral(":(\\d+): \\S"));
    for (auto it = report.globalMatch(err); it.hasNext();)
        numbers << it.next().captured(1).toInt();
    return numbers;
}

} // namespace

// Takes one data folder through its whole life: init, a second init that is refused, accounts, a
// server run, a changed password and a second server run. The later steps rely on what the earlier
// ones left on disk, so their order matters.
TEST(StandinCommands, InitAddUserServeStopAndServeAgain)
{
    QTemporaryDir tmp;
    // The space in the name makes sure the commands cope with such a path.
    const QString dir = tmp.filePath(QStringLiteral("data folder"));

    const Result init = RunStandin({QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("500")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(init.out.contains(dir + QStringLiteral("/standin.sqlite"))) << init.out.toStdString();
    const Result again = RunStandin({QStringLiteral("init"), dir});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists"))) << again.err.toStdString();

    // The password is read from standard input. The line feed that ends it is not part of it,
    // since the login below succeeds without one.
    const Result added = RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("王五")}, "正确的密码\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains(QStringLiteral("Added the account 王五")));
    // Empty input gives no password, and in the next line the name starts with a space; both are
    // refused with 1.
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("nobody")}, "").exitCode, 1);
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral(" padded")}, "pw\n").exitCode, 1);

    {
        ServeProcess server(dir);
        ASSERT_NE(server.Port(), 0);
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("正确的密码")),
                  QLatin1String(R"({"LoginState":1})"));
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("错误的密码")),
                  QLatin1String(R"({"LoginState":0})"));
        Tongji(server);
        THttpCli client;
        // Init put this file into the update folder. Its text is the program's version as four
        // numbers with dots between them.
        EXPECT_EQ(HttpGetText(client, server.Url(QStringLiteral("/Update/Client0.tw")), {}, AnswerDecoding::Ansi),
                  QStringLiteral("%1.%2.%3.%4")
                      .arg(QF_VERSION_MAJOR)
                      .arg(QF_VERSION_MINOR)
                      .arg(QF_VERSION_PATCH)
                      .arg(QF_VERSION_TWEAK));
        QString output;
        // Exit code 0 together with the closing message shows that the server handled the signal
        // itself.
        EXPECT_EQ(server.Terminate(&output), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("Stopped."))) << output.toStdString();
    }
    // A changed password and the statistics survive the restart.
    EXPECT_EQ(RunStandin({QStringLiteral("adduser"), dir, QStringLiteral("王五")}, "新密码\n").exitCode, 0);
    {
        ServeProcess server(dir);
        ASSERT_NE(server.Port(), 0);
        EXPECT_EQ(Login(server, QStringLiteral("王五"), QStringLiteral("新密码")),
                  QLatin1String(R"({"LoginState":1})"));
        Tongji(server);
        QString output;
        EXPECT_EQ(server.Terminate(&output), 0);
    }
    // Both servers have ended by now, so the file holds what they stored. Read-only mode keeps the
    // check from changing it.
    SqliteDb db((dir + QStringLiteral("/standin.sqlite")).toStdString(), SqliteDb::Mode::ReadOnly);
    SqliteStatement count =
        db.Prepare("SELECT count FROM statistics WHERE app_name = 'Quillfen' AND tongji_type = '1'");
    ASSERT_TRUE(count.Step());
    // One from each server run: the second server added to the stored count and did not start
    // again at zero.
    EXPECT_EQ(count.ColumnInt64(0), 2);
}

TEST(StandinCommands, WrongUsageSaysHow)
{
    const Result none = RunStandin({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("usage:")));
    const Result help = RunStandin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"init DIR", "adduser DIR NAME", "import DIR FILE", "serve DIR"})
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    EXPECT_EQ(RunStandin({QStringLiteral("serve"), QStringLiteral("/nonexistent/folder"), QStringLiteral("--port"),
                          QStringLiteral("0")})
                  .exitCode,
              1);
    EXPECT_EQ(
        RunStandin({QStringLiteral("serve"), QStringLiteral("x"), QStringLiteral("--port"), QStringLiteral("http")})
            .exitCode,
        2);
    EXPECT_EQ(RunStandin({QStringLiteral("serve"), QStringLiteral("x"), QStringLiteral("--no-such-option")}).exitCode,
              2);
    const Result version = RunStandin({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("quillfen-standin 1."))) << version.out.toStdString();
}

// systemd's notification protocol (Type=notify): a datagram READY=1 once the server listens,
// STOPPING=1 when it stops.
TEST(StandinCommands, ServeTellsTheServiceManagerWhenItIsReadyAndWhenItStops)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    ASSERT_EQ(RunStandin({QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("10")}).exitCode,
              0);
    const std::string socketPath = tmp.filePath(QStringLiteral("notify")).toStdString();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval limit{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto receive = [fd] {
        char message[256];
        const ssize_t n = ::recv(fd, message, sizeof message, 0);
        return n > 0 ? std::string(message, static_cast<size_t>(n)) : std::string();
    };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromStdString(socketPath));
    ServeProcess server(dir, environment);
    ASSERT_GT(server.Port(), 0);
    EXPECT_EQ(receive(), "READY=1\nSTATUS=Serving on 127.0.0.1:" + std::to_string(server.Port()));
    QString output;
    EXPECT_EQ(server.Terminate(&output), 0);
    EXPECT_EQ(receive(), "STOPPING=1");
    ::close(fd);
}

TEST(StandinCommands, ImportAddsGoodLinksReportsEachBadLineAndSkipsDuplicates)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    ASSERT_EQ(RunStandin({QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("10")}).exitCode,
              0);
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QStringList lines = {
        QStringLiteral("# links of a test"),                                              // 1
        QStringLiteral("ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|%1|/").arg(hash), // 2: added
        QString(),                                                                        // 3
        QStringLiteral("ed2k://"
                       "|file|%E5%A4%A9%E7%A9%BA%E4%B9%8B%E5%9F%8E.mkv|734003200|11111111111111111111111111111111|h="
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567|/"),                                    // 4: added
        QStringLiteral("ed2k://|file|bad size.avi|12x|22222222222222222222222222222222|/"),      // 5: bad
        QStringLiteral("ed2k://|file|short hash.avi|100|1234|/"),                                // 6: bad
        QStringLiteral("not a link at all"),                                                     // 7: bad
        QStringLiteral("ed2k://|file|流浪地球 again.mkv|3221225472|%1|/").arg(hash.toLower()),   // 8: duplicate
        QStringLiteral("ed2k://|file|流浪地球 bigger.mkv|3221225473|%1|/").arg(hash),            // 9: added
        QStringLiteral("ed2k://|file|no end.avi|100|33333333333333333333333333333333|"),         // 10: bad
        QStringLiteral("ED2K://|FILE|Upper Case.MP3|5000|44444444444444444444444444444444|/\r"), // 11: added
    };
    const QString file = tmp.filePath(QStringLiteral("links.txt"));
    ASSERT_TRUE(WriteLines(file, lines));
    auto rows = [&] {
        SqliteDb db((dir + QStringLiteral("/standin.sqlite")).toStdString(), SqliteDb::Mode::ReadOnly);
        SqliteStatement count = db.Prepare("SELECT count(*) FROM resources");
        count.Step();
        return count.ColumnInt64(0);
    };

    const Result first = RunStandin({QStringLiteral("import"), dir, file});
    EXPECT_EQ(first.exitCode, 1) << first.err.toStdString();
    EXPECT_EQ(ReportedLines(file, first.err), (QList<int>{5, 6, 7, 10})) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("4 added, 1 duplicates skipped, 4 bad lines")))
        << first.out.toStdString();
    EXPECT_EQ(rows(), 14);

    // The same file again: nothing doubled, the same bad lines.
    const Result second = RunStandin({QStringLiteral("import"), dir, file});
    EXPECT_EQ(ReportedLines(file, second.err), (QList<int>{5, 6, 7, 10}));
    EXPECT_TRUE(second.out.contains(QStringLiteral("0 added, 5 duplicates skipped, 4 bad lines")))
        << second.out.toStdString();
    EXPECT_EQ(rows(), 14);

    // Standard input; a missing file is reported and the others are still read.
    const Result piped =
        RunStandin({QStringLiteral("import"), dir, QStringLiteral("-"), tmp.filePath(QStringLiteral("missing.txt"))},
                   "ed2k://|file|管道.rar|10|55555555555555555555555555555555|/\n");
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_TRUE(piped.out.contains(QStringLiteral("(standard input): 1 added"))) << piped.out.toStdString();
    EXPECT_TRUE(piped.err.contains(QStringLiteral("missing.txt"))) << piped.err.toStdString();
    EXPECT_EQ(rows(), 15);
    EXPECT_EQ(RunStandin({QStringLiteral("import"), dir, QStringLiteral("-")}, "# nothing\n").exitCode, 0);
    const Result folder = RunStandin({QStringLiteral("import"), dir, tmp.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("nothing of this file was added"))) << folder.err.toStdString();

    // Imported names are found; links are served as they were written.
    {
        auto db = OpenDataFolder(DataFolder{dir.toStdString()});
        CatalogueReader reader(*db);
        const std::vector<Resource> found = reader.Search(ParseKeywords(QStringLiteral("天空之城")), 10, 0);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "天空之城.mkv");
        EXPECT_EQ(found[0].ed2k, lines[3].toStdString());
        EXPECT_EQ(reader.Search(ParseKeywords(QStringLiteral("流浪地球")), 10, 0).size(), 2u);
        EXPECT_EQ(reader.Search(ParseKeywords(QStringLiteral("upper case")), 10, 0).size(), 1u);
    }
    EXPECT_EQ(RunStandin({QStringLiteral("import"), dir}).exitCode, 2);
}

// Links are checked for duplicates many at a time: duplicates are found within a batch of
// lines and across batches, a line whose resource is refused does not make a later link of the
// same file a duplicate, bad lines are reported in the order of the file, and names reach either
// store as written (backslashes and quotes included).
TEST(StandinCommands, ImportFindsDuplicatesWithinAndAcrossBatchesOnBothStores)
{
    for (StoreKind kind : {StoreKind::Sqlite, StoreKind::Postgres}) {
        SCOPED_TRACE(StoreName(kind));
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("data"));
        const std::string url = NewTestDatabase(kind);
        QStringList database;
        if (!url.empty())
            database = QStringList{QStringLiteral("--database"), QString::fromStdString(url)};
        ASSERT_EQ(
            RunStandin(QStringList{QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("1")}
                       + database)
                .exitCode,
            0);
        auto hash = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(); };
        auto link = [](const QString& name, qint64 size, const QString& h) {
            return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(name).arg(size).arg(h);
        };
        QStringList lines;
        QList<int> bad, unreadable; // refused by the catalogue or unreadable; unreadable only
        int added = 0, duplicates = 0;
        QString link1999;
        for (int i = 1; i <= 2000; ++i) {
            const int line = lines.size() + 1;
            if (i % 250 == 0) { // a file seen a few lines before or a batch before, its hash in small letters
                const int back = i % 500 == 0 || i < 300 ? 4 : 300;
                lines << link(QStringLiteral("again %1.avi").arg(i), 1000 + i - back, hash(i - back).toLower());
                ++duplicates;
            } else if (i % 333 == 0) { // too long a name: refused, and the same file next is added
                lines << link(QString(1100, QLatin1Char('x')), 1000 + i, hash(i));
                bad << line;
                lines << link(QStringLiteral("second try %1.mkv").arg(i), 1000 + i, hash(i));
                ++added;
            } else if (i % 401 == 0) {
                lines << QStringLiteral("ed2k://|file|bad size %1.avi|12x|%2|/").arg(i).arg(hash(i));
                bad << line;
                unreadable << line;
            } else {
                lines << link(QStringLiteral("名字 %1 back\\slash \"quoted\" 'single'.mkv").arg(i), 1000 + i, hash(i));
                ++added;
                if (i == 1999)
                    link1999 = lines.last();
            }
        }
        const QString file = tmp.filePath(QStringLiteral("links.txt"));
        ASSERT_TRUE(WriteLines(file, lines));
        const Result first = RunStandin(QStringList{QStringLiteral("import"), dir, file} + database);
        EXPECT_EQ(ReportedLines(file, first.err), bad) << first.err.toStdString();
        EXPECT_TRUE(first.out.contains(
            QStringLiteral("%1 added, %2 duplicates skipped, %3 bad lines").arg(added).arg(duplicates).arg(bad.size())))
            << first.out.toStdString();
        // Again: the refused lines are now duplicates of the files added after them.
        const Result second = RunStandin(QStringList{QStringLiteral("import"), dir, file} + database);
        EXPECT_EQ(ReportedLines(file, second.err), unreadable);
        EXPECT_TRUE(second.out.contains(QStringLiteral("0 added, %1 duplicates skipped, %2 bad lines")
                                            .arg(lines.size() - unreadable.size())
                                            .arg(unreadable.size())))
            << second.out.toStdString();

        auto store = OpenStore(StoreAddress{DataFolder{dir.toStdString()}, url});
        auto session = store->Connect();
        const std::vector<Resource> found = session->Search(ParseKeywords(QStringLiteral("1999")), 10, 0);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "名字 1999 back\\slash \"quoted\" 'single'.mkv");
        EXPECT_EQ(found[0].ed2k, link1999.toStdString());
        EXPECT_EQ(session->Search(ParseKeywords(QStringLiteral("second try")), 10, 0).size(), 6u);
        EXPECT_TRUE(session->Search(ParseKeywords(QStringLiteral("again")), 10, 0).empty());
    }
}

// The same commands on a PostgreSQL database: init makes the catalogue there and refuses to
// make it twice, adduser and import write there, and the data folder keeps the update files.
TEST(StandinCommands, EveryCommandTakesAPostgresDatabase)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    // A database of its own for this test, so init finds no catalogue there the first time and the
    // ids start at 1.
    const QString url = QString::fromStdString(NewTestDatabase(StoreKind::Postgres));
    const QStringList database = {QStringLiteral("--database"), url};
    const Result init = RunStandin(
        QStringList{QStringLiteral("init"), dir, QStringLiteral("--resources"), QStringLiteral("50")} + database);
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/update/Client0.tw")));
    // With --database the catalogue lives in PostgreSQL alone, and no SQLite file may appear in
    // the folder.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/standin.sqlite")));
    const Result again = RunStandin(QStringList{QStringLiteral("init"), dir} + database);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already holds a catalogue"))) << again.err.toStdString();
    EXPECT_EQ(
        RunStandin(QStringList{QStringLiteral("adduser"), dir, QStringLiteral("王五")} + database, "密码\n").exitCode,
        0);
    // The option is last and has no value after it, which is wrong usage.
    EXPECT_EQ(RunStandin({QStringLiteral("import"), dir, QStringLiteral("-"), QStringLiteral("--database")}).exitCode,
              2);
    const Result imported =
        RunStandin(QStringList{QStringLiteral("import"), dir, QStringLiteral("-")} + database,
                   "ed2k://|file|流浪地球.2019.mkv|3221225472|0123456789ABCDEF0123456789ABCDEF|/\n");
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();

    // Reads the results back through the store itself, so the check does not depend on the output
    // of the commands.
    auto store = OpenStore(StoreAddress{DataFolder{dir.toStdString()}, url.toStdString()});
    auto session = store->Connect();
    EXPECT_TRUE(Accounts::Verify(session->StoredHash(QStringLiteral("王五")), QStringLiteral("密码")));
    const std::vector<Resource> found = session->Search(ParseKeywords(QStringLiteral("流浪地球")), 10, 0);
    ASSERT_EQ(found.size(), 1u);
    // Init made 50 resources, so the imported one gets the next id.
    EXPECT_EQ(found[0].id, 51);
    // The imported file is one match; at least one more must come from the resources init made.
    EXPECT_GT(session->Search(ParseKeywords(QStringLiteral("mkv")), 100, 0).size(), 1u);
}
