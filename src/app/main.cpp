// The client's entry point. It takes no command-line options.
#include "app/MainFormUnit.h"
#include "login/LoginUnit.h"
#include "platform/CodePage.h"
#include "platform/ModulePath.h"
#include "platform/SingleInstance.h"
#include "platform/TThread.h"
#include "platform/TestSteps.h"
#include "search/StopWorkers.h"
#include "settings/UnitGlobalVars.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateInstaller.h"
#include "util/ErrorLog.h"
#include "util/OSVersion.h"
#include "util/UserFolders.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the file at path is no longer the one this process was started from.
bool ExecutableReplaced(const QString& path)
{
    struct stat running {
    }, installed{};
    return ::stat("/proc/self/exe", &running) == 0 && ::stat(QFile::encodeName(path).constData(), &installed) == 0
           && (running.st_dev != installed.st_dev || running.st_ino != installed.st_ino);
}

// The running client, asked by a second one: its main window, and the login window over it
// while that is open, come to the front.
void BringToFront(QWidget& mainForm, QWidget& loginForm)
{
    if (mainForm.isMinimized())
        mainForm.showNormal();
    QWidget& front = loginForm.isVisible() ? loginForm : mainForm;
    mainForm.raise();
    front.raise();
    front.activateWindow();
}

#if QF_TEST_HOOKS
// For the end-to-end tests (see TestSteps.h): "main.painted", "login.painted" and "menu.painted"
// each time the main window, the login window or a menu has painted what it had to and put it
// on the screen, so that a picture taken after the step shows every change made before it.
class TPaintSteps : public QObject {
public:
    TPaintSteps(const QWidget& mainForm, const QWidget& loginForm) : main_(mainForm), login_(loginForm)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window paints on its first showing (Expose) and later at each UpdateRequest.
        if (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)
            return false;
        const QWidget* widget = qobject_cast<QWidget*>(watched);
        if (const auto* window = qobject_cast<QWindow*>(watched))
            widget = QWidget::find(window->winId());
        const char* step = nullptr;
        if (widget == &main_)
            step = "main.painted";
        else if (widget == &login_)
            step = "login.painted";
        else if (qobject_cast<const QMenu*>(widget))
            step = "menu.painted";
        // Reported once the event has been handled: the painting and the flush come first.
        if (step)
            QMetaObject::invokeMethod(
                this, [step] { ReachStep(step); }, Qt::QueuedConnection);
        return false;
    }

private:
    const QWidget& main_;
    const QWidget& login_;
};
#endif

} // namespace

int main(int argc, char** argv)
{
    // Held for the whole run: the updater replaces no file of a running client (see
    // ClientFolderLock.h). Taking it settles an installation that was cut off.
    const QString exePath = GetModuleFileName();
    TClientFolderLock folderLock(GetModuleFolder());
    const auto log = [](const QString& line) {
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("start: ") + line), true);
    };
    bool settled = false;
    // A client that the package manager updates has no installation of its own to settle: the
    // update folder it would look in is the user's, and may hold what another installation left.
    if (!UpdatesFromPackageManager()
        && !TakeClientFolder(folderLock, GetModuleFolder(), UpdateQueueFilePath, log, std::chrono::minutes(2),
                             &settled))
        log(QStringLiteral("the client folder's lock cannot be had; running without it"));
    // A finished installation may have put a new executable in this one's place: that one runs.
    if (settled && ExecutableReplaced(exePath)) {
        folderLock.Release();
        ::execv(QFile::encodeName(exePath).constData(), argv);
        log(QStringLiteral("cannot start the new %1; the old one runs").arg(exePath));
        folderLock.WaitShared(std::chrono::minutes(2));
    }

    // The files an earlier version kept beside the executable go to the user's folders, once.
    if (!IsPortableInstallation())
        for (const QString& moved : MoveEarlierUserFiles(GetModuleFolder()))
            log(QStringLiteral("moved to the user's folders: ") + moved);

    // The settings and SearchResultList exist already: they are made before main runs.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfen搜索"));
    // Desktop shells match the windows to the installed .desktop file by this name (and show,
    // pin and group them with its icon); the icon is the window's own where there is none.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillfen.Quillfen"));
    QIcon icon;
    for (const char* size : {"32", "64", "256"})
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    QApplication::setQuitOnLastWindowClosed(false);
    // Text is drawn without hinting. At the windows' sizes it looks the same, and the font
    // library's hinter would first go through every character of each font it meets (tens of
    // thousands in a Chinese one) before the login window could show.
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);

    // One client per user: a second one brings the running one to the front and ends.
    TSingleInstance instance;
    if (instance.Claim() == TSingleInstance::TClaim::AnotherRuns)
        return 0;

    // The font rule: XP and Server 2003 use Tahoma.
    const QString os = GetOSVersionText();
    ApplyFontRule(os.contains(QLatin1String("Windows XP")) ? os : GetOSVersionText());

    int result = 0;
    {
        TMainForm mainForm;
        // Created hidden, on its own (a child would be disabled with the locked main window); it
        // loads the saved login now.
        TFormLogin loginForm;
        loginForm.SetOwnerWindow(&mainForm);
#if QF_TEST_HOOKS
        TPaintSteps paintSteps(mainForm, loginForm);
#endif
        mainForm.SetLoginDialog([&loginForm] { return loginForm.exec(); });
        instance.OnRaiseRequest = [&mainForm, &loginForm] { BringToFront(mainForm, loginForm); };
        mainForm.show();
        result = app.exec();
        instance.OnRaiseRequest = nullptr;
    }
    // The windows are gone, so the workers' reports return at once; their transfers are aborted
    // now, and they end. The program waits for them before anything they use is taken apart.
    const bool stopped = StopAllWorkers(std::chrono::seconds(1));
    EmptySearchResultListAtProgramEnd();
    if (!stopped) {
        // A worker still runs (busy with something that is no transfer): end without taking
        // apart the globals it may still use.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
