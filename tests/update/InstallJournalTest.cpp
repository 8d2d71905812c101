// The updater killed at every step of an installation, each step chosen by what the updater has
// done: at the next start, the updater's or the client's, the client is wholly old or wholly
// new, and nothing of the installation is left lying about.
#include "UpdateFixtures.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kClient = QStringLiteral("Quillfen搜索.EXE");

struct TChildInstall {
    bool killed = false;  // killed at the step it was to stop at
    int exitCode = -1;    // when it ended by itself: 0 installed, 1 failed
    QStringList steps;    // the steps it reported, the one it stopped at last
};

// Runs install in a forked child that reports each step it has done through a pipe and kills
// itself when it has done step number stopAt (from 1; 0: it runs to its end). atStep, when given,
// runs in the child at each step before the report.
TChildInstall InstallInChild(const std::function<bool()>& install, int stopAt, const std::function<void(const char*)>& atStep)
{
    TChildInstall run;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0) {
        ::close(report[0]);
        int done = 0;
        SetInstallStepHook([&](const char* step) {
            if (atStep)
                atStep(step);
            char line[128];
            const size_t length = std::min(std::strlen(step), sizeof line - 1);
            std::memcpy(line, step, length);
            line[length] = '\n';
            [[maybe_unused]] const ssize_t written = ::write(report[1], line, length + 1);
            if (++done == stopAt)
                ::kill(::getpid(), SIGKILL);
        });
        _exit(install() ? 0 : 1);
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(report[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    ::close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            run.steps.append(QString::fromLatin1(line));
    return run;
}

bool Put(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFile(path, bytes);
}

class InstallJournal : public ::testing::Test {
public:
    // In the queue's order; the last file is new to the client.
    const QStringList names = {kClient, QStringLiteral("data/a.png"), QStringLiteral("data/more/b.bin"), QStringLiteral("TWAU.exe"),
                               QStringLiteral("data/added.txt")};
    bool HadOld(int i) const { return i < names.size() - 1; }
    QByteArray OldText(int i) const { return "old " + names[i].toUtf8(); }
    QByteArray NewText(int i) const { return "new " + names[i].toUtf8(); }

    void SetUp() override
    {
        app = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        queue = root.filePath(QStringLiteral("_TWQ.txt"));
    }
    // The old client and a staged update of every file.
    void Prepare()
    {
        QDir(app).removeRecursively();
        QStringList staged;
        for (int i = 0; i < names.size(); ++i) {
            if (HadOld(i)) {
                ASSERT_TRUE(Put(app + names[i], OldText(i)));
            }
            ASSERT_TRUE(Put(StagingFolderOf(app) + names[i], NewText(i)));
            staged.append(StagingFolderOf(app) + names[i]);
        }
        ASSERT_TRUE(Put(app + QStringLiteral("config.xml"), "[LC]\n"));
        ASSERT_TRUE(WriteFile(queue, FormatUpdateQueue(staged)));
    }
    enum Whole { WhollyOld, WhollyNew, Mixed };
    Whole Installed() const
    {
        int olds = 0, news = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = app + names[i];
            const QByteArray content = QFileInfo(path).isFile() ? ReadFile(path) : QByteArray();
            if (content == NewText(i))
                ++news;
            if (HadOld(i) ? content == OldText(i) : !QFileInfo(path).isFile())
                ++olds;
        }
        return olds == names.size() ? WhollyOld : news == names.size() ? WhollyNew : Mixed;
    }
    // Files of the installation's own that are still about: its ".twau-" names, its journal,
    // and temporary files of killed writers.
    QStringList Leftovers() const
    {
        QStringList found;
        QDirIterator it(app, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String(".twau-")) || path.contains(QLatin1String("journal"))
                || QFileInfo(path).fileName().startsWith(QLatin1String("config.xml.")))
                found.append(path.mid(app.size()));
        }
        return found;
    }
    bool Install() const
    {
        return InstallStagedUpdate(app, queue, [](const QString&) {});
    }
    void KillAtEveryStep(const std::function<void(const char*)>& atStep, Whole expected);

    QTemporaryDir root;
    QString app;
    QString queue;
};

} // namespace

// Kills the installation at each step it reports in turn, and then starts the updater or the
// client: the client is then as expected, or wholly new when the kill came before the
// installation could fail.
void InstallJournal::KillAtEveryStep(const std::function<void(const char*)>& atStep, Whole expected)
{
    enum NextStart { TheUpdater, TheClient };
    Prepare();
    const TChildInstall whole = InstallInChild([&] { return Install(); }, 0, atStep);
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.exitCode, expected == WhollyNew ? 0 : 1) << whole.steps.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(Installed(), expected);
    // A journal before the first file moves, and one for each phase after it.
    ASSERT_EQ(whole.steps.first(), QStringLiteral("install.journal-place"));
    ASSERT_TRUE(whole.steps.contains(QStringLiteral("install.journal-swap")));

    const QString blocked = app + names.last();
    for (int stop = 1; stop <= whole.steps.size(); ++stop) {
        for (const NextStart next : {TheUpdater, TheClient}) {
            SCOPED_TRACE(QStringLiteral("killed after %1 (step %2), then %3 starts")
                             .arg(whole.steps[stop - 1])
                             .arg(stop)
                             .arg(next == TheUpdater ? QStringLiteral("the updater") : QStringLiteral("the client"))
                             .toStdString());
            Prepare();
            // A writer of config.xml killed before it could put its file in place.
            ASSERT_TRUE(WriteFile(app + QStringLiteral("config.xml.a1B2c3"), "[LC]\npartial"));
            const TChildInstall run = InstallInChild([&] { return Install(); }, stop, atStep);
            ASSERT_TRUE(run.killed) << run.steps.join(QLatin1Char(' ')).toStdString();
            ASSERT_EQ(run.steps, whole.steps.mid(0, stop));
            const Whole outcome = run.steps.contains(QStringLiteral("install.journal-swap")) ? expected : WhollyNew;

            if (next == TheUpdater) {
                EXPECT_EQ(Install(), outcome == WhollyNew);
            } else {
                TClientFolderLock lock(app);
                EXPECT_TRUE(TakeClientFolder(lock, app, queue, [](const QString&) {}, std::chrono::seconds(0)));
            }
            EXPECT_EQ(Installed(), outcome);
            EXPECT_EQ(Leftovers(), QStringList()) << Leftovers().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(ReadFile(app + QStringLiteral("config.xml")), QByteArrayLiteral("[LC]\n"));
            if (outcome == WhollyNew) {
                EXPECT_FALSE(QFileInfo::exists(queue));
                EXPECT_TRUE(FilesUnder(StagingFolderOf(app)).isEmpty());
            } else {
                // Undone, and ready to be installed again.
                EXPECT_TRUE(QFileInfo::exists(queue));
                QStringList staged = names;
                staged.sort();
                EXPECT_EQ(FilesUnder(StagingFolderOf(app)), staged);
            }
            QDir().rmdir(blocked);
        }
    }
}

TEST_F(InstallJournal, KilledAtEveryStepOfAnInstallationTheNextStartFinishesIt)
{
    KillAtEveryStep(nullptr, WhollyNew);
}

// Once every new file lies beside its target, a folder appears where the file new to the client
// goes: its swap fails, and the installation is undone. Killed before that folder appeared, the
// next start finishes the installation; killed later, it finishes undoing it.
TEST_F(InstallJournal, KilledAtEveryStepOfAnInstallationBeingUndoneTheNextStartUndoesIt)
{
    const QString blocked = app + names.last();
    KillAtEveryStep(
        [&](const char* step) {
            if (std::strcmp(step, "install.journal-swap") == 0)
                QDir().mkpath(blocked);
        },
        WhollyOld);
}

// Leftovers are only removed while no other client runs: a running client may be writing its
// config.xml under a temporary name right then.
TEST_F(InstallJournal, AStartingClientLeavesWhatAnotherRunningClientMayBeWriting)
{
    Prepare();
    const QString writing = app + QStringLiteral("config.xml.Zx81Qa");
    const QString leftover = app + QStringLiteral("data/a.png.twau-old");
    ASSERT_TRUE(WriteFile(writing, "[LC]\nhalf"));
    ASSERT_TRUE(WriteFile(leftover, "old"));
    {
        TClientFolderLock running(app);
        ASSERT_TRUE(running.WaitShared(std::chrono::seconds(0)));
        TClientFolderLock starting(app);
        EXPECT_TRUE(TakeClientFolder(starting, app, queue, [](const QString&) {}, std::chrono::seconds(0)));
        EXPECT_TRUE(QFileInfo::exists(writing));
        EXPECT_TRUE(QFileInfo::exists(leftover));
    }
    TClientFolderLock alone(app);
    EXPECT_TRUE(TakeClientFolder(alone, app, queue, [](const QString&) {}, std::chrono::seconds(0)));
    EXPECT_FALSE(QFileInfo::exists(writing));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(ReadFile(app + QStringLiteral("config.xml")), QByteArrayLiteral("[LC]\n"));
    EXPECT_EQ(Installed(), WhollyOld); // the staged update waits for the updater
}
