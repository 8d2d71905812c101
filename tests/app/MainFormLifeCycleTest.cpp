#include "MainFormFixture.h"

#include "platform/NamedResources.h"
#include "platform/TThread.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"
#include "update/UpdateProcessHandler.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A window made as the entry point makes it: hidden, with a login dialog, then shown.
class LifeCycleTest : public MainFormTest {
protected:
    std::unique_ptr<TMainForm> StartWithLogin(int loginResult)
    {
        auto window = std::make_unique<TMainForm>();
        window->SetLoginDialog([this, loginResult, w = window.get()] {
            enabledWhileLoginShown = w->isEnabled();
            ++loginShown;
            return loginResult;
        });
        window->show();
        return window;
    }

    int loginShown = 0;
    bool enabledWhileLoginShown = true;
};

} // namespace

TEST_F(LifeCycleTest, ShownWindowLocksItselfAndShowsTheLoginAfterTenMilliseconds)
{
    auto window = StartWithLogin(QDialog::Rejected);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_TRUE(window->Timer_LoginShow()->isActive());
    EXPECT_EQ(window->Timer_LoginShow()->interval(), 10);
    EXPECT_EQ(loginShown, 0); // not before the timer fires
    ASSERT_TRUE(ProcessEventsUntil([&] { return loginShown == 1; }));
    EXPECT_FALSE(enabledWhileLoginShown);
    EXPECT_FALSE(window->Timer_LoginShow()->isActive());
    // Closing the login window without success ends the program, without a box.
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(infos.isEmpty());
}

// The archive library is written out as the window is made, before and without any login.
TEST_F(LifeCycleTest, TheWindowWritesTheArchiveLibraryWhenItIsMade)
{
    QTemporaryDir dir;
    const QString savedPath = ArchiveLibPath;
    ArchiveLibPath = dir.filePath(QStringLiteral("7z.so"));
    auto window = StartWithLogin(QDialog::Rejected);
    ArchiveLibPath = savedPath;
    QFile written(dir.filePath(QStringLiteral("7z.so")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "written before the login window shows";
    QByteArray library;
    ASSERT_TRUE(LoadNamedResource(QStringLiteral("LIB7Z"), library));
    EXPECT_TRUE(written.readAll() == library);

    ASSERT_TRUE(ProcessEventsUntil([&] { return loginShown == 1; })); // closed without logging in
    EXPECT_EQ(terminations, 1);
}

TEST_F(LifeCycleTest, SuccessfulLoginUnlocksTheWindowAndStartsTheUpdateCheck)
{
    // The update server is a local port that refuses connections (the window takes the address
    // when it is made).
    const ClosedPort updateServer;
    const QString savedInfoUrl = UpdateInfoUrl;
    UpdateInfoUrl = updateServer.Url(QStringLiteral("/Update/Client0.tw"));
    auto window = StartWithLogin(QDialog::Accepted);
    UpdateInfoUrl = savedInfoUrl;
    ASSERT_TRUE(ProcessEventsUntil([&] { return loginShown == 1; }));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(terminations, 0);
    // The check fails: the failure box, then the status panel hidden and the focus timer on.
    auto* panel = window->findChild<QWidget*>(QStringLiteral("pnl_updateProcess"));
    bool focusTimerStarted = false;
    QObject::connect(window->Timer_SetFocus(), &QTimer::timeout, [&] { focusTimerStarted = true; });
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return TThread::RunningCount() == 0 && !panel->isVisible() && focusTimerStarted; },
                           std::chrono::seconds(60)));
    EXPECT_EQ(infos, QStringList{TUpdateProcessHandler::FailedText});
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(LifeCycleTest, WindowWithoutLoginDialogStartsNothing)
{
    // The development entry and the tests create the window logged in and alone.
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(form->Timer_LoginShow()->isActive());
}
