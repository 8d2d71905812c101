// The client's entry point. It takes no command-line options.
#include "app/MainFormUnit.h"
#include "app/UnitGlobalVars.h"
#include "login/LoginUnit.h"
#include "search/StopWorkers.h"
#include "util/OSVersion.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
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
