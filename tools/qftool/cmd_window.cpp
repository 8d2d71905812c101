// The main window on its own, already logged in, against the compiled-in endpoints: for trying
// the window by hand and for end-to-end runs.
#include "QfCommand.h"

#include "app/MainFormUnit.h"
#include "platform/TThread.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <chrono>

namespace {

int MainWindow(const QfInvocation& call)
{
    const QString search = call.Value(QStringLiteral("search"));
    if (!call.args.isEmpty())
        return Fail(QStringLiteral("usage: qftool window main [--search KEYWORDS]"));
    int argc = call.argc;
    QApplication app(argc, call.argv);
    LoggedIn = true;
    {
        TMainForm form;
        form.show();
        if (!search.isEmpty()) {
            QTimer::singleShot(0, &form, [&form, search] {
                form.findChild<QLineEdit*>(QStringLiteral("SearchEdit"))->setText(search);
                form.SearchButtonPanelClick();
            });
        }
        app.exec();
    }
    // Threads still running find the window gone and end; let them.
    TThread::WaitForAll(std::chrono::seconds(35));
    return 0;
}

const QfCommandRegistrar r1(
    "window main", "window main [--search KEYWORDS]   the main window, logged in (optionally searching at once)",
    MainWindow, {"--search="});

} // namespace
