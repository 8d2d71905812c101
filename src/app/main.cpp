// The client's entry point. It takes no command-line options.
#include "app/MainFormUnit.h"
#include "app/UnitGlobalVars.h"
#include "login/LoginUnit.h"
#include "platform/CodePage.h"
#include "platform/ModulePath.h"
#include "platform/TThread.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateInstaller.h"
#include "util/ErrorLog.h"
#include "util/OSVersion.h"

#include <QApplication>

#include <chrono>

int main(int argc, char** argv)
{
    // Held for the whole run: the updater replaces no file of a running client (see
    // ClientFolderLock.h).
    TClientFolderLock folderLock(GetModuleFolder());
    const auto log = [](const QString& line) { WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("start: ") + line), true); };
    if (!TakeClientFolder(folderLock, std::chrono::minutes(2)))
        log(QStringLiteral("the client folder's lock cannot be had; running without it"));

    // The settings and SearchResultList exist already: they are made before main runs.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfen搜索"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The font rule: XP and Server 2003 use Tahoma.
    const QString os = GetOSVersionText();
    ApplyFontRule(os.contains(QLatin1String("Windows XP")) ? os : GetOSVersionText());

    int result = 0;
    {
        TMainForm mainForm;
        // Created hidden, on its own (a child would be disabled with the locked main window); it
        // loads the saved login now.
        TFormLogin loginForm;
        mainForm.SetLoginDialog([&loginForm] { return loginForm.exec(); });
        mainForm.show();
        result = app.exec();
    }
    // Workers still running find their window gone (their sends return 0) and end by themselves;
    // give them a moment before the list they fill is emptied.
    TThread::WaitForAll(std::chrono::seconds(2));
    EmptySearchResultListAtProgramEnd();
    return result;
}
