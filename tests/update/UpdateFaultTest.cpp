// An update whose app folder is full, read-only or blocked: the run ends with report 9 (a write
// failure, logged as one), the installed client stays as it was, nothing of the update is left
// behind, and the updater installs nothing half-way.
#include "UpdateFixtures.h"
#include "support/SmallDisk.h"
#include "support/StepStops.h"
#include "update/Init7z.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

const QString kClient = QStringLiteral("Quillfen搜索.EXE");
const QString kNewVersion = QStringLiteral("9.8.7.6");

// A file that does not shrink in an archive.
QByteArray Incompressible(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(11);
    for (char& b : bytes)
        b = static_cast<char>(random.generate() & 0xFF);
    return bytes;
}

const TArchiveFiles kFiles = {
    {QStringLiteral("client/Quillfen搜索.EXE"), QByteArrayLiteral("new client")},
    {QStringLiteral("client/data/a.png"), QByteArrayLiteral("\x89PNG picture")},
    {QStringLiteral("client/data/big.bin"), Incompressible(96 * 1024)},
    {QStringLiteral("client/TWAU.exe"), QByteArrayLiteral("new updater")},
};

class UpdateFaults : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        appFolder = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(appFolder));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("temp"))));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("lib"))));
        // The library lives outside the app folder here, so that a full app folder cannot hide it.
        env = ClientUpdateEnvironment(appFolder, server.Url(QStringLiteral("/Update/")),
                                      root.filePath(QStringLiteral("temp/_TWQ.txt")), keys.publicKey);
        env.LibraryPath = root.filePath(QStringLiteral("lib/7z.so"));
        ASSERT_TRUE(Init7z(env.LibraryPath));
        const QByteArray package = MakePackage(
            Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")), kFiles),
            kNewVersion);
        server.Put("/Update/Client0.tw", kNewVersion.toLatin1());
        server.Put("/Update/Client0.twp", package);
        server.Put("/Update/Client0.twp.sig", keys.Sign(package));
    }

    // The installed client as it was before the update.
    void InstallOldClient()
    {
        ASSERT_TRUE(PutFile(appFolder + kClient, "old client"));
        ASSERT_TRUE(PutFile(appFolder + QStringLiteral("data/a.png"), "old picture"));
        ASSERT_TRUE(PutFile(appFolder + QStringLiteral("TWAU.exe"), "old updater"));
    }
    // The installed files, outside the update's own folder.
    std::map<QString, QByteArray> Installed() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& rel : FilesUnder(appFolder)) {
            if (!rel.startsWith(QLatin1String("TW_tmp")))
                files[rel] = ReadFile(appFolder + rel);
        }
        return files;
    }
    QString Run()
    {
        TReportWindow window;
        StartClientUpdateRun(window.Handle(), 2, env);
        EXPECT_TRUE(window.WaitForEnd());
        return window.Sequence();
    }

    QTemporaryDir root;
    QString appFolder;
    TUpdateServer server;
    TTestKeys keys;
    TUpdateEnvironment env;
};

} // namespace

TEST_F(UpdateFaults, AFullReadOnlyOrBlockedAppFolderEndsWithAWriteFailureAndTheClientAsItWas)
{
    struct Case {
        const char* name;
        int diskKilobytes; // 0: no disk of its own
        // Run after the old client is installed; may make the disk read-only.
        std::function<void(UpdateFaults&, SmallDisk*)> obstruct;
        const char* sequence; // alternatives separated by "|"
    };
    const std::vector<Case> cases = {
        {"a file where the update folder goes", 0,
         [](UpdateFaults& t, SmallDisk*) { PutFile(UpdateFolderOf(t.appFolder).chopped(1), "a file"); }, "9"},
        {"a file where a staged folder goes", 0,
         [](UpdateFaults& t, SmallDisk*) { PutFile(StagingFolderOf(t.appFolder) + QStringLiteral("data"), "a file"); },
         "3 4 7 9|3 4 7 8+ 9"},
        {"a folder where the updater goes", 0,
         [](UpdateFaults& t, SmallDisk*) {
             QFile::remove(t.appFolder + QStringLiteral("TWAU.exe"));
             PutFile(t.appFolder + QStringLiteral("TWAU.exe/inside"), "x");
         },
         "3 4 7 8+ 9"},
        // The package (about 100 KB) does not fit.
        {"app folder full before the package is saved", 64, [](UpdateFaults&, SmallDisk*) {}, "3 9"},
        // The package fits, its unpacked files do not.
        {"app folder full while unpacking", 160, [](UpdateFaults&, SmallDisk*) {}, "3 4 7 8+ 9"},
        {"app folder read-only", 1024,
         [](UpdateFaults& t, SmallDisk* disk) {
             QDir().mkpath(StagingFolderOf(t.appFolder));
             ASSERT_TRUE(disk->MakeReadOnly(true));
         },
         "9|3 9"},
    };
    QStringList leftOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(appFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(appFolder));
        QFile::remove(env.QueueFilePath);
        std::unique_ptr<SmallDisk> disk;
        if (c.diskKilobytes > 0) {
            disk = std::make_unique<SmallDisk>(appFolder, c.diskKilobytes);
            if (!disk->Mounted()) {
                leftOut.append(QString::fromLatin1(c.name));
                continue;
            }
        }
        InstallOldClient();
        c.obstruct(*this, disk.get());
        const auto before = Installed();
        const qsizetype writeFailures = ErrorLogText().count("TClientUpdateThread: write failure: ");

        const QString sequence = Run();
        EXPECT_TRUE(QString::fromLatin1(c.sequence).split(QLatin1Char('|')).contains(sequence))
            << sequence.toStdString();
        // Nothing is handed to the updater, and the client is the old one, whole.
        EXPECT_FALSE(QFileInfo::exists(env.QueueFilePath));
        EXPECT_EQ(Installed(), before);
        EXPECT_EQ(ReadFile(appFolder + kClient), QByteArrayLiteral("old client"));
        EXPECT_EQ(ErrorLogText().count("TClientUpdateThread: write failure: "), writeFailures + 1)
            << ErrorLogText().toStdString();
        // Nothing of the update is left behind: neither the package nor a staged file.
        EXPECT_FALSE(QFileInfo::exists(PackageFileOf(appFolder)));
        EXPECT_EQ(FilesUnder(StagingFolderOf(appFolder)), QStringList());
        if (disk)
            disk->MakeReadOnly(false);
    }
    if (!leftOut.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here; left out: "
                     << leftOut.join(QStringLiteral(", ")).toStdString();
}

// The updater meets a read-only app folder: it installs nothing, keeps its queue, and installs
// everything once the folder can be written again.
TEST_F(UpdateFaults, TheUpdaterInstallsNothingIntoAReadOnlyAppFolderAndLaterEverything)
{
    SmallDisk disk(appFolder, 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    InstallOldClient();
    const QString staging = StagingFolderOf(appFolder);
    ASSERT_TRUE(PutFile(staging + kClient, "new client"));
    ASSERT_TRUE(PutFile(staging + QStringLiteral("data/a.png"), "new picture"));
    ASSERT_TRUE(PutFile(staging + QStringLiteral("data/more/b.txt"), "new file"));
    ASSERT_TRUE(
        WriteFile(env.QueueFilePath, FormatUpdateQueue({staging + kClient, staging + QStringLiteral("data/a.png"),
                                                        staging + QStringLiteral("data/more/b.txt")})));
    const auto before = Installed();
    ASSERT_TRUE(disk.MakeReadOnly(true));

    QStringList log;
    EXPECT_FALSE(InstallStagedUpdate(appFolder, env.QueueFilePath, [&](const QString& line) { log.append(line); }));
    EXPECT_EQ(Installed(), before);
    EXPECT_TRUE(QFileInfo::exists(env.QueueFilePath));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("the old files are kept")))
        << log.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(disk.MakeReadOnly(false));
    EXPECT_TRUE(InstallStagedUpdate(appFolder, env.QueueFilePath, [](const QString&) {}));
    EXPECT_EQ(ReadFile(appFolder + kClient), QByteArrayLiteral("new client"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/more/b.txt")), QByteArrayLiteral("new file"));
    EXPECT_FALSE(QFileInfo::exists(env.QueueFilePath));
}

// The updater killed at every step of an installation: every file of the client is still there
// and whole, the old one or the new one, and exactly the files swapped in so far are new.
TEST(UpdaterKilled, EveryFileStaysWholeOldOrNew)
{
    QTemporaryDir root;
    const TStagedUpdate update{root.filePath(QStringLiteral("app")) + QLatin1Char('/'),
                               root.filePath(QStringLiteral("_TWQ.txt"))};
    const QString& app = update.app;
    const QString& queue = update.queue;
    const QStringList& names = update.names;
    const auto install = [&] {
        if (!InstallStagedUpdate(app, queue, [](const QString&) {}))
            throw std::runtime_error("installation failed");
    };

    // A whole installation lists the steps; the updater is then killed at each of them in turn.
    update.Prepare();
    const TStepRun whole = RunToStep(install, QString());
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(whole.steps.count(QStringLiteral("install.swapped")), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(app + names[i]), update.NewText(i));

    for (const QString& stop : EveryStop(whole.steps)) {
        SCOPED_TRACE(stop.toStdString());
        update.Prepare();
        const TStepRun run = RunToStep(install, stop);
        ASSERT_TRUE(run.killedAtStop) << run.steps.join(QLatin1Char(' ')).toStdString();
        const auto swapped = run.steps.count(QStringLiteral("install.swapped"));
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            if (i < swapped)
                EXPECT_EQ(ReadFile(app + names[i]), update.NewText(i));
            else if (update.HadOld(i))
                EXPECT_EQ(ReadFile(app + names[i]), update.OldText(i));
            else
                EXPECT_FALSE(QFileInfo::exists(app + names[i]));
        }
    }
}
