// Both update runs against the real stand-in server, which serves its update folder at
// "/Update/...", as the maker publishes a release there.
#include "DataFolder.h"
#include "Sqlite.h"
#include "StandinServer.h"
#include "UpdateFixtures.h"
#include "update/Init7z.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdatePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The stand-in server on a free loopback port over a new data folder.
class TStandin {
public:
    // The order matters: the data folder must exist before the server is built on it, and Bind
    // comes before the thread starts, so that the port is known once the constructor returns and
    // Url can be used at once.
    explicit TStandin(const QString& root) : folder_{std::filesystem::path(root.toStdString())}
    {
        CreateDataFolder(folder_);
        StandinOptions options;
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // Bind returns the one chosen.
        options.port = 0;
        options.threads = 2;
        options.log = [](const std::string&) {};
        server_ = std::make_unique<StandinServer>(folder_, options);
        port_ = server_->Bind();
        thread_ = std::thread([this] { server_->Serve(); });
    }
    ~TStandin()
    {
        // Stop has to come first: the thread ends only when Serve returns, and join would
        // otherwise wait forever. Joining here also keeps the server alive for as long as the
        // thread uses it.
        server_->Stop();
        thread_.join();
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // Puts a file into the update folder, or takes it away when bytes is null.
    void Publish(const QString& name, const QByteArray& bytes) const
    {
        const QString path = QString::fromStdString((folder_.UpdateFolder() / name.toStdString()).string());
        // Null and empty differ here: QByteArray() removes the file, while an empty but non-null
        // array such as QByteArray("") publishes a file of no bytes.
        if (bytes.isNull())
            QFile::remove(path);
        else
            ASSERT_TRUE(WriteFile(path, bytes));
    }

private:
    DataFolder folder_;
    std::unique_ptr<StandinServer> server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace

TEST(StandinUpdate, ReportSequences)
{
    QTemporaryDir root;
    TStandin standin(root.filePath(QStringLiteral("standin")));
    const TTestKeys keys;
    const QString current = TClientUpdateThread::GetCurrentVersion();
    const QString newVersion = QStringLiteral("9.1.0.0");
    const QByteArray package =
        MakePackage(Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")),
                           {{QStringLiteral("client/Quillfen搜索.EXE"), "new client"},
                            {QStringLiteral("client/data/a.png"), "picture"},
                            {QStringLiteral("client/TWAU.exe"), "new updater"}}),
                    newVersion);
    // Puts all three files back, so a case that starts with it does not depend on what an earlier
    // case removed.
    const auto release = [&] {
        standin.Publish(QStringLiteral("Client0.tw"), newVersion.toLatin1());
        standin.Publish(QStringLiteral("Client0.twp"), package);
        standin.Publish(QStringLiteral("Client0.twp.sig"), keys.Sign(package));
    };

    // One run: publish sets up the server's folder, step is passed to the run, and sequence and
    // staged are the reports and staged files expected from it.
    struct Case {
        const char* name;
        qint32 step;
        std::function<void()> publish;
        const char* sequence;
        QStringList staged;
    };
    // The first case publishes the client's own version, which must not count as an update. The
    // failing cases publish a whole release and then take one file away: without the package the
    // run ends in "3 5", without the signature one report later, in "3 4 5", and neither leaves
    // anything staged.
    const std::vector<Case> cases = {
        {"no release yet", 1, [&] { standin.Publish(QStringLiteral("Client0.tw"), current.toLatin1()); }, "2 0", {}},
        {"release offered", 1, release, "2 6", {}},
        {"release installed",
         2,
         release,
         "3 4 7 8+ 1",
         {QStringLiteral("Quillfen搜索.EXE"), QStringLiteral("data/a.png")}},
        {"package missing",
         2,
         [&] {
             release();
             standin.Publish(QStringLiteral("Client0.twp"), QByteArray());
         },
         "3 5",
         {}},
        {"signature missing",
         2,
         [&] {
             release();
             standin.Publish(QStringLiteral("Client0.twp.sig"), QByteArray());
         },
         "3 4 5",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own client folder, named after it, with its own queue file, so files
        // staged by "release installed" cannot show up in the cases after it.
        const QString appFolder = root.filePath(QStringLiteral("app/%1/").arg(QString::fromLatin1(c.name)));
        QDir().mkpath(appFolder);
        ASSERT_TRUE(Init7z(appFolder + QStringLiteral("7z.so")));
        c.publish();

        const TUpdateEnvironment env = ClientUpdateEnvironment(appFolder, standin.Url(QStringLiteral("/Update/")),
                                                               appFolder + QStringLiteral("_TWQ.txt"), keys.publicKey);

        TReportWindow window;
        StartClientUpdateRun(window.Handle(), c.step, env);
        // The staging folder is compared only once the run has ended, since it may still change
        // before that.
        ASSERT_TRUE(window.WaitForEnd());
        EXPECT_EQ(window.Sequence(), QString::fromLatin1(c.sequence));
        EXPECT_EQ(FilesUnder(StagingFolderOf(appFolder)), c.staged);
    }
}
