// The updater program installing a staged update into a temporary client folder.
#include "UpdateFixtures.h"
#include "support/ChildProgram.h"
#include "support/TestHelpers.h"
#include "update/ClientFolderLock.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kClient = QStringLiteral("Quillfen搜索.EXE");

// A client stand-in that writes its name into started.txt beside itself.
QByteArray ClientScript(const char* name)
{
    // The inner quotes are needed because the client folder has a space in its path. echo ends the
    // name with a line break, which StartedClient takes as the sign that the file is complete.
    return QByteArray("#!/bin/sh\necho ") + name + " > \"$(dirname \"$0\")/started.txt\"\n";
}

// Builds an installed old client, stages an update for it and runs the real updater program on the
// two. Tests call Stage, then the updater, and judge by its exit code, the files and the name in
// started.txt.
class Updater : public ::testing::Test {
public:
    // AFailedMoveKeepsTheOldFiles calls this again after removing the client folder, so it has to
    // work when tempFolder already exists and holds a queue.
    void SetUp() override
    {
        appFolder = root.filePath(QStringLiteral("my apps/client")) + QLatin1Char('/');
        tempFolder = root.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        QDir().mkpath(appFolder);
        QDir().mkpath(tempFolder);
        // The queue's folder is the user's alone.
        QFile::setPermissions(tempFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(StagingFolderOf(appFolder));
        Put(appFolder + kClient, ClientScript("old"), true);
        Put(appFolder + QStringLiteral("data/a.png"), "old picture");
        Put(appFolder + QStringLiteral("keep.txt"), "untouched");
    }
    // Makes missing parent folders, which is also how a test puts a folder where a file is
    // expected. Being static, it can be called from table lambdas that capture nothing. A failed
    // ASSERT leaves only Put, not the calling test.
    static void Put(const QString& path, const QByteArray& bytes, bool executable = false)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(WriteFile(path, bytes));
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // Stages files (relative to the staging folder) and writes the queue as the client does.
    void Stage(const std::vector<std::pair<QString, QByteArray>>& files, QStringList extraQueueLines = {})
    {
        QStringList queue;
        for (const auto& [rel, bytes] : files) {
            // Staged files get no executable bit, the client script included, yet the install test
            // expects the new client to start.
            Put(StagingFolderOf(appFolder) + rel, bytes);
            queue.append(StagingFolderOf(appFolder) + rel);
        }
        queue.append(extraQueueLines);
        ASSERT_TRUE(WriteFile(QueueFile(), FormatUpdateQueue(queue)));
    }
    QString QueueFile() const { return tempFolder + QStringLiteral("_TWQ.txt"); }
    // The updater finds the queue in the user's own folder; the shared temporary folder is
    // another one.
    QStringList UpdaterEnvironment(int waitMs = -1) const
    {
        QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + tempFolder, QStringLiteral("TMPDIR=") + root.path()};
        // A negative limit leaves the variable out and the updater to its own limit; 0 is passed
        // on as a real value.
        if (waitMs >= 0)
            env.append(QStringLiteral("QF_UPDATER_WAIT_MS=%1").arg(waitMs));
        return env;
    }
    // Blocks until the updater has ended, so a test that must act meanwhile uses
    // TRunningChildProgram instead. The tests tie exit codes to outcomes: 0 for a finished
    // install, 1 for one taken back, 2 for wrong arguments, 3 for a client that kept running.
    int RunUpdater(const QStringList& args, int waitMs = -1)
    {
        const TChildProgramRun updater =
            RunChildProgram(QStringLiteral(QF_TEST_UPDATER_PATH), args, QString(), 60000, UpdaterEnvironment(waitMs));
        EXPECT_TRUE(updater.finished);
        return updater.exitCode;
    }
    QByteArray UpdaterLog() const
    {
        QByteArray text;
        for (const QString& log : FilesUnder(appFolder + QStringLiteral("Log")))
            text += ReadFile(appFolder + QStringLiteral("Log/") + log);
        return text;
    }
    QByteArray StartedClient()
    {
        // The updater can end before the client it started has written its name, hence the wait,
        // and for the line break rather than the file, which may still be empty. The result is not
        // checked: if no client started, the caller's comparison fails.
        ProcessEventsUntil([&] { return ReadFile(appFolder + QStringLiteral("started.txt")).endsWith('\n'); });
        return ReadFile(appFolder + QStringLiteral("started.txt")).trimmed();
    }
    QStringList Leftovers() const
    {
        QStringList found;
        QDirIterator it(appFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Looks at the whole path, so a marked folder brings in its contents too:
            // a.png.twau-old and a.png.twau-old/blocker are both found.
            if (path.contains(QLatin1String(".twau-")))
                found.append(path);
        }
        return found;
    }

    QTemporaryDir root;
    QString appFolder;
    QString tempFolder;
};

} // namespace

TEST_F(Updater, InstallsTheStagedFilesAndStartsTheNewClient)
{
    // One file of each kind: the client itself, one that replaces an old file and one whose folder
    // does not exist yet. keep.txt is not in the queue and has to survive.
    Stage({{kClient, ClientScript("new")},
           {QStringLiteral("data/a.png"), "new picture"},
           {QStringLiteral("data/sub/b.txt"), "b"}});
    EXPECT_EQ(RunUpdater({appFolder, kClient}), 0);

    EXPECT_EQ(StartedClient(), QByteArrayLiteral("new"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/sub/b.txt")), QByteArrayLiteral("b"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("keep.txt")), QByteArrayLiteral("untouched"));
    EXPECT_TRUE(FilesUnder(StagingFolderOf(appFolder)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QueueFile()));
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
    // What it did is in the client's log folder.
    QByteArray logText;
    for (const QString& log : FilesUnder(appFolder + QStringLiteral("Log"))) {
        EXPECT_TRUE(log.contains(QLatin1String("/TWAU_"))) << log.toStdString();
        logText += ReadFile(appFolder + QStringLiteral("Log/") + log);
    }
    EXPECT_TRUE(logText.contains("installed")) << logText.toStdString();
}

// An update goes in whole or not at all. The failing entry is second or third in the queue, so
// files before it may already be in place and have to go back: old ones to the client folder, new
// ones to the staging folder, where a later try can find them.
TEST_F(Updater, AFailedMoveKeepsTheOldFiles)
{
    struct Case {
        const char* name;
        std::function<void(Updater&)> obstruct;
    };
    // The second obstacle takes the very name the old picture is moved to. It is a folder with a
    // file in it, which a rename cannot replace with a file.
    const std::vector<Case> cases = {
        // The new file's folder cannot be made: a file stands where it goes.
        {"folder blocked by a file",
         [](Updater& t) { Put(t.appFolder + QStringLiteral("more"), "a file, not a folder"); }},
        // The old file cannot be moved aside (after the first file was already swapped in).
        {"old file cannot move aside",
         [](Updater& t) { Put(t.appFolder + QStringLiteral("data/a.png.twau-old/blocker"), "x"); }},
        // A file listed in the queue is not in the staging folder.
        {"staged file missing",
         [](Updater& t) { QFile::remove(StagingFolderOf(t.appFolder) + QStringLiteral("more/c.txt")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh client folder: a started.txt from the round before would end
        // the wait in StartedClient at once.
        QDir(appFolder).removeRecursively();
        SetUp();
        Stage({{kClient, ClientScript("new")},
               {QStringLiteral("data/a.png"), "new picture"},
               {QStringLiteral("more/c.txt"), "c"}});
        c.obstruct(*this);
        EXPECT_EQ(RunUpdater({appFolder, kClient}), 1);

        EXPECT_EQ(StartedClient(), QByteArrayLiteral("old")); // the old client starts again
        EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("old picture"));
        EXPECT_EQ(ReadFile(StagingFolderOf(appFolder) + kClient), ClientScript("new"));
        EXPECT_EQ(ReadFile(StagingFolderOf(appFolder) + QStringLiteral("data/a.png")),
                  QByteArrayLiteral("new picture"));
        EXPECT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("more/c.txt")));
        for (const QString& leftover : Leftovers())
            EXPECT_TRUE(leftover.contains(QLatin1String("a.png.twau-old")))
                << leftover.toStdString(); // only the obstruction
    }
}

// Three of the four entries lead out of the staging folder: a foreign absolute path,
// ../../keep.txt, which is the client's own keep.txt, and ../escape in TW_tmp. They are left out
// without failing the rest, so the picture is installed and the exit code is 0.
TEST_F(Updater, RefusesQueueEntriesOutsideTheStagingFolder)
{
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    Put(outside, "not ours");
    Stage({{QStringLiteral("data/a.png"), "new picture"}},
          {outside, StagingFolderOf(appFolder) + QStringLiteral("../../keep.txt"),
           StagingFolderOf(appFolder) + QStringLiteral("../escape")});
    // Makes the ../escape entry name a real file, so it stays out because it is refused and not
    // because it is missing.
    Put(appFolder + QStringLiteral("TW_tmp/escape"), "not staged");
    EXPECT_EQ(RunUpdater({appFolder, kClient}), 0);
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_EQ(ReadFile(outside), QByteArrayLiteral("not ours"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("keep.txt")), QByteArrayLiteral("untouched"));
    EXPECT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("escape")));
    EXPECT_EQ(StartedClient(), QByteArrayLiteral("old"));
}

// Three queue lines name one file, one of them spelled with ./ inside. After the first is
// installed the staged file is gone, and treating the others as separate files would end like the
// missing staged file in AFailedMoveKeepsTheOldFiles, with exit code 1.
TEST_F(Updater, AFileListedTwiceIsInstalledOnce)
{
    Stage({{QStringLiteral("data/a.png"), "new picture"}},
          {StagingFolderOf(appFolder) + QStringLiteral("data/a.png"),
           StagingFolderOf(appFolder) + QStringLiteral("data/./a.png")});
    EXPECT_EQ(RunUpdater({appFolder, kClient}), 0);
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_FALSE(QFileInfo::exists(QueueFile()));
}

// A running client holds its folder's lock; the updater installs once it is let go, and not
// before.
TEST_F(Updater, WaitsForTheClientToLetGoOfItsFolder)
{
    Stage({{QStringLiteral("data/a.png"), "new picture"}});
    // The test process plays the client. The lock is held through a pointer so that it can be let
    // go in the middle of the test.
    auto client = std::make_unique<TClientFolderLock>(appFolder);
    ASSERT_TRUE(client->WaitShared(std::chrono::seconds(0)));
    TRunningChildProgram updater(QStringLiteral(QF_TEST_UPDATER_PATH), {appFolder, kClient}, UpdaterEnvironment());
    ASSERT_TRUE(updater.Started());
    // This log line shows that the updater is running and held back; checked earlier, the old
    // picture would prove nothing.
    ASSERT_TRUE(ProcessEventsUntil([&] { return UpdaterLog().contains("waiting for the client to end"); }));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("old picture"));

    client.reset(); // the client ends
    ASSERT_TRUE(ProcessEventsUntil([&] { return updater.HasEnded(); }));
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
    EXPECT_EQ(StartedClient(), QByteArrayLiteral("old"));
}

// A client from before the lock holds none: the updater waits until no process runs it.
TEST_F(Updater, WaitsForAClientWithoutTheLockToEnd)
{
    // QFile::copy does not overwrite, so the script goes first. A real program is needed because a
    // script's process runs the shell, not the client's file.
    QFile::remove(appFolder + kClient);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), appFolder + kClient));
    TRunningChildProgram client(appFolder + kClient, {QStringLiteral("600")});
    ASSERT_TRUE(client.Started());
    Stage({{QStringLiteral("data/a.png"), "new picture"}});
    TRunningChildProgram updater(QStringLiteral(QF_TEST_UPDATER_PATH), {appFolder, kClient}, UpdaterEnvironment());
    ASSERT_TRUE(ProcessEventsUntil([&] { return UpdaterLog().contains("waiting for the client to end"); }));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("old picture"));

    // The updater may now start this copy of sleep, which writes no started.txt, so the restart is
    // not checked here.
    client.Kill();
    ASSERT_TRUE(ProcessEventsUntil([&] { return updater.HasEnded(); }));
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("new picture"));
}

// A client that does not end keeps its files: the updater gives up at its limit, installs
// nothing, keeps the queue and the staged files, starts no second client and says why.
TEST_F(Updater, AClientThatDoesNotEndKeepsItsFilesAndNoSecondClientStarts)
{
    Stage({{kClient, ClientScript("new")}, {QStringLiteral("data/a.png"), "new picture"}});
    const QByteArray queue = ReadFile(QueueFile());
    TClientFolderLock client(appFolder);
    ASSERT_TRUE(client.WaitShared(std::chrono::seconds(0)));

    // The lock is held until the test ends, so only the 200 ms limit can end the updater's wait.
    EXPECT_EQ(RunUpdater({appFolder, kClient}, 200), 3);
    EXPECT_EQ(ReadFile(appFolder + kClient), ClientScript("old"));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("old picture"));
    EXPECT_EQ(ReadFile(QueueFile()), queue);
    EXPECT_EQ(FilesUnder(StagingFolderOf(appFolder)), (QStringList{kClient, QStringLiteral("data/a.png")}));
    EXPECT_TRUE(
        UpdaterLog().contains("the client is still running after 200 ms; nothing is installed, the queue is kept"))
        << UpdaterLog().toStdString();
    EXPECT_FALSE(UpdaterLog().contains("starting")); // the updater has ended: it started nothing
    EXPECT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("started.txt")));
}

TEST_F(Updater, WrongArgumentsChangeNothing)
{
    Stage({{QStringLiteral("data/a.png"), "new picture"}});
    // No, too few and too many arguments, a relative folder, a client name with a path in it and a
    // folder that does not exist. All runs share one staged update, checked after the loop: had
    // one of them installed it, the picture would be new and the queue gone.
    const std::vector<QStringList> cases = {
        {},
        {appFolder},
        {appFolder, kClient, QStringLiteral("extra")},
        {QStringLiteral("relative/folder/"), kClient},
        {appFolder, QStringLiteral("sub/") + kClient},
        {root.filePath(QStringLiteral("missing")) + QLatin1Char('/'), kClient},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(RunUpdater(args), 2);
    }
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("data/a.png")), QByteArrayLiteral("old picture"));
    EXPECT_TRUE(QFileInfo::exists(QueueFile()));
}
