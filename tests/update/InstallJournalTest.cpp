// The updater killed at every step of an installation, each step chosen by what the updater has
// reported doing (see platform/TestSteps.h): at the next start, the updater's or the client's,
// the client is wholly old or wholly new, and nothing of the installation is left lying about.
#include "UpdateFixtures.h"
#include "support/StepStops.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class InstallJournal : public ::testing::Test, public TStagedUpdate {
public:
    void SetUp() override
    {
        app = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        queue = root.filePath(QStringLiteral("_TWQ.txt"));
    }
    // The old client with its settings, and a staged update of every file.
    void Prepare()
    {
        TStagedUpdate::Prepare();
        ASSERT_TRUE(PutFile(app + QStringLiteral("config.xml"), "[LC]\n"));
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
    // The updater's installation, and the start of a client (taking its folder's lock); each
    // first settles an installation that was cut off.
    bool Install() const
    {
        return InstallStagedUpdate(app, queue, [](const QString&) {});
    }
    void StartClient() const
    {
        TClientFolderLock lock(app);
        EXPECT_TRUE(TakeClientFolder(
            lock, app, queue, [](const QString&) {}, std::chrono::seconds(0)));
    }
    std::function<void()> Installing() const
    {
        return [this] {
            if (!Install())
                throw std::runtime_error("installation failed");
        };
    }

    // For each step that work (in a child, on the state that setUp makes) reports in turn: the
    // child is killed there, then the updater or the client starts, and the client is as expected.
    void KillAtEveryStep(const std::function<void()>& setUp, const std::function<void()>& work, Whole expected)
    {
        setUp();
        const TStepRun whole = RunToStep(work, QString());
        ASSERT_TRUE(whole.exited);
        ASSERT_EQ(Installed(), expected) << whole.steps.join(QLatin1Char(' ')).toStdString();
        for (const QString& stop : EveryStop(whole.steps)) {
            for (const bool updater : {true, false}) {
                const QString next = updater ? QStringLiteral("updater") : QStringLiteral("client");
                SCOPED_TRACE(QStringLiteral("killed at %1, then the %2 starts").arg(stop, next).toStdString());
                setUp();
                // A writer of config.xml killed before it could put its file in place.
                ASSERT_TRUE(WriteFile(app + QStringLiteral("config.xml.a1B2c3"), "[LC]\npartial"));
                const TStepRun run = RunToStep(work, stop);
                ASSERT_TRUE(run.killedAtStop) << run.steps.join(QLatin1Char(' ')).toStdString();
                ASSERT_EQ(run.steps, whole.steps.mid(0, run.steps.size()));

                if (updater)
                    EXPECT_EQ(Install(), expected == WhollyNew);
                else
                    StartClient();
                EXPECT_EQ(Installed(), expected);
                EXPECT_EQ(Leftovers(), QStringList()) << Leftovers().join(QLatin1Char(' ')).toStdString();
                EXPECT_EQ(ReadFile(app + QStringLiteral("config.xml")), QByteArrayLiteral("[LC]\n"));
                if (expected == WhollyNew) {
                    EXPECT_FALSE(QFileInfo::exists(queue));
                    EXPECT_TRUE(FilesUnder(StagingFolderOf(app)).isEmpty());
                } else {
                    // Undone, and ready to be installed again.
                    EXPECT_TRUE(QFileInfo::exists(queue));
                    QStringList staged = names;
                    staged.sort();
                    EXPECT_EQ(FilesUnder(StagingFolderOf(app)), staged);
                }
            }
        }
    }

    QTemporaryDir root;
};

} // namespace

// Killed anywhere, from the journal written before the first file moves to its removal at the
// end, the installation is finished by the next start.
TEST_F(InstallJournal, KilledAtEveryStepOfAnInstallationTheNextStartFinishesIt)
{
    KillAtEveryStep([this] { Prepare(); }, Installing(), WhollyNew);
}

// An installation cut off once every new file lay beside its target, after which a folder
// appeared where the file new to the client goes: the next start cannot finish it and undoes
// it. Killed anywhere in that, the start after finishes undoing it.
TEST_F(InstallJournal, KilledAtEveryStepOfUndoingAnInstallationTheNextStartUndoesIt)
{
    const auto cutOffAndBlocked = [this] {
        Prepare();
        const TStepRun cut = RunToStep(Installing(), QStringLiteral("install.journal-swap"));
        ASSERT_TRUE(cut.killedAtStop) << cut.steps.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(QDir().mkpath(app + names.last()));
    };
    KillAtEveryStep(
        cutOffAndBlocked, [this] { StartClient(); }, WhollyOld);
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
        StartClient();
        EXPECT_TRUE(QFileInfo::exists(writing));
        EXPECT_TRUE(QFileInfo::exists(leftover));
    }
    StartClient();
    EXPECT_FALSE(QFileInfo::exists(writing));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(ReadFile(app + QStringLiteral("config.xml")), QByteArrayLiteral("[LC]\n"));
    EXPECT_EQ(Installed(), WhollyOld); // the staged update waits for the updater
}
