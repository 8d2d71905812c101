// The client's entry point. It takes no command-line options.
#include "app/MainFormUnit.h"
#include "app/UnitGlobalVars.h"
#include "login/LoginUnit.h"
#include "platform/TThread.h"
#include "util/OSVersion.h"

#include <QApplication>

#include <chrono>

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
    // Workers still running find their window gone (their sends return 0) and end by themselves;
    // give them a moment before the list they fill is emptied.
    TThread::WaitForAll(std::chrono::seconds(2));
    EmptySearchResultListAtProgramEnd();
    return result;
}
