// An update whose app folder is full, read-only or blocked: the run ends with report 5, the
// installed client stays as it was, and the updater installs nothing half-way.
#include "UpdateFixtures.h"
#include "update/Init7z.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Writes a file, making its folder first.
bool Put(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFile(path, bytes);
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
        env.LibraryPath = root.filePath(QStringLiteral("lib/7z.so"));
        ASSERT_TRUE(Init7z(env.LibraryPath));
        env.AppFolder = appFolder;
        env.InfoUrl = server.Url(QStringLiteral("/Update/Client0.tw"));
        env.PackUrl = server.Url(QStringLiteral("/Update/Client0.twp"));
        env.QueueFilePath = root.filePath(QStringLiteral("temp/_TWQ.txt"));
        env.ArchivePassword = QStringLiteral("mkvfilebundlez19880713");
        env.PublicKey = keys.publicKey;
        const QByteArray package =
            MakePackage(Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")), kFiles), kNewVersion);
        server.Put("/Update/Client0.tw", kNewVersion.toLatin1());
        server.Put("/Update/Client0.twp", package);
        server.Put("/Update/Client0.twp.sig", keys.Sign(package));
    }

    // The installed client as it was before the update.
    void InstallOldClient()
    {
        ASSERT_TRUE(Put(appFolder + kClient, "old client"));
        ASSERT_TRUE(Put(appFolder + QStringLiteral("data/a.png"), "old picture"));
        ASSERT_TRUE(Put(appFolder + QStringLiteral("TWAU.exe"), "old updater"));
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

TEST_F(UpdateFaults, AFullReadOnlyOrBlockedAppFolderEndsWithReport5AndTheClientAsItWas)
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
         [](UpdateFaults& t, SmallDisk*) { Put(UpdateFolderOf(t.appFolder).chopped(1), "a file"); }, "5"},
        {"a file where a staged folder goes", 0,
         [](UpdateFaults& t, SmallDisk*) { Put(StagingFolderOf(t.appFolder) + QStringLiteral("data"), "a file"); },
         "3 4 7 5|3 4 7 8+ 5"},
        {"a folder where the updater goes", 0,
         [](UpdateFaults& t, SmallDisk*) {
             QFile::remove(t.appFolder + QStringLiteral("TWAU.exe"));
             Put(t.appFolder + QStringLiteral("TWAU.exe/inside"), "x");
         },
         "3 4 7 8+ 5"},
        // The package (about 100 KB) does not fit.
        {"app folder full before the package is saved", 64, [](UpdateFaults&, SmallDisk*) {}, "3 5"},
        // The package fits, its unpacked files do not.
        {"app folder full while unpacking", 160, [](UpdateFaults&, SmallDisk*) {}, "3 4 7 8+ 5"},
        {"app folder read-only", 1024,
         [](UpdateFaults& t, SmallDisk* disk) {
             QDir().mkpath(StagingFolderOf(t.appFolder));
             ASSERT_TRUE(disk->MakeReadOnly(true));
         },
         "5|3 5"},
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

        const QString sequence = Run();
        EXPECT_TRUE(QString::fromLatin1(c.sequence).split(QLatin1Char('|')).contains(sequence)) << sequence.toStdString();
        // Nothing is handed to the updater, and the client is the old one, whole.
        EXPECT_FALSE(QFileInfo::exists(env.QueueFilePath));
        EXPECT_EQ(Installed(), before);
        EXPECT_EQ(ReadFile(appFolder + kClient), QByteArrayLiteral("old client"));
    }
    if (!leftOut.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here; left out: " << leftOut.join(QStringLiteral(", ")).toStdString();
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
    ASSERT_TRUE(Put(staging + kClient, "new client"));
    ASSERT_TRUE(Put(staging + QStringLiteral("data/a.png"), "new picture"));
    ASSERT_TRUE(Put(staging + QStringLiteral("data/more/b.txt"), "new file"));
    ASSERT_TRUE(WriteFile(env.QueueFilePath,
                          FormatUpdateQueue({staging + kClient, staging + QStringLiteral("data/a.png"),
                                             staging + QStringLiteral("data/more/b.txt")})));
    const auto before = Installed();
    ASSERT_TRUE(disk.MakeReadOnly(true));

    QStringList log;
    EXPECT_FALSE(InstallStagedUpdate(appFolder, env.QueueFilePath, [&](const QString& line) { log.append(line); }));
    EXPECT_EQ(Installed(), before);
    EXPECT_TRUE(QFileInfo::exists(env.QueueFilePath));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("the old files are kept"))) << log.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(disk.MakeReadOnly(false));
    EXPECT_TRUE(InstallStagedUpdate(appFolder, env.QueueFilePath, [](const QString&) {}));
    EXPECT_EQ(ReadFile(appFolder + kClient), QByteArrayLiteral("new client"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/more/b.txt")), QByteArrayLiteral("new file"));
    EXPECT_FALSE(QFileInfo::exists(env.QueueFilePath));
}

// The updater killed at any moment of an installation: every file of the client is still there
// and whole, the old one or the new one.
TEST(UpdaterKilled, EveryFileStaysWholeOldOrNew)
{
    constexpr int kCount = 200;
    QTemporaryDir root;
    const QString app = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
    const QString queue = root.filePath(QStringLiteral("_TWQ.txt"));
    const auto name = [](int i) { return QStringLiteral("data/f%1.dat").arg(i); };
    const auto prepare = [&] {
        QDir(app).removeRecursively();
        QStringList staged;
        for (int i = 0; i < kCount; ++i) {
            ASSERT_TRUE(Put(app + name(i), "old " + QByteArray::number(i)));
            ASSERT_TRUE(Put(StagingFolderOf(app) + name(i), "new " + QByteArray::number(i)));
            staged.append(StagingFolderOf(app) + name(i));
        }
        ASSERT_TRUE(WriteFile(queue, FormatUpdateQueue(staged)));
    };
    // Installs in a child process, killed after delay (if given) unless it ends first; true when
    // it was killed.
    const auto installInChild = [&](std::optional<std::chrono::microseconds> delay) {
        const pid_t child = fork();
        if (child == 0)
            _exit(InstallStagedUpdate(app, queue, [](const QString&) {}) ? 0 : 1);
        if (delay) {
            usleep(static_cast<useconds_t>(delay->count()));
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };

    // How long a whole installation takes here.
    prepare();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(installInChild(std::nullopt));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(ReadFile(app + name(0)), QByteArrayLiteral("new 0"));

    // Kills spread over the measured time, until a few struck in the middle of the swaps (how
    // long the child takes to get going varies with the machine's load).
    int mixed = 0;
    for (int round = 0; round < 240 && mixed < 3; ++round) {
        SCOPED_TRACE(round);
        prepare();
        installInChild(whole * (round % 24) / 24 + std::chrono::microseconds(round * 37 % 500));
        int news = 0;
        for (int i = 0; i < kCount; ++i) {
            const QByteArray content = ReadFile(app + name(i));
            if (content == "new " + QByteArray::number(i))
                ++news;
            else
                ASSERT_EQ(content, "old " + QByteArray::number(i)) << name(i).toStdString();
        }
        if (news > 0 && news < kCount)
            ++mixed;
    }
    // Some kills struck in the middle of the swaps, or the test proved little.
    EXPECT_GT(mixed, 0);
}
