// One account check as the login window makes it, and the login window on its own.
#include "QfCommand.h"

#include "login/LoginUnit.h"
#include "login/UnitLoginCheckThread.h"
#include "platform/UserMessages.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <iostream>
#include <string>

namespace {

// The password is read from standard input (first line), so it never shows in a process list.
QString ReadPasswordLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line);
}

int Login(const QfInvocation& call)
{
    const QStringList& args = call.args;
    const QString url = call.Value(QStringLiteral("url"));
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: qftool login NAME [--url URL]   (the password on standard input)"));
    int argc = call.argc;
    QCoreApplication app(argc, call.argv);
    if (!url.isEmpty())
        LoginApiUrl = url;
    const QString password = ReadPasswordLine();

    QObject window;
    LPARAM result = 0;
    const HWND handle = RegisterWindowHandle(&window, [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == UM_LOGINOVER && wParam == kLoginOverWParam) {
            result = lParam;
            QCoreApplication::exit(0);
        }
        return 0;
    });
    auto* check = new TLoginCheckThread;
    check->SetMainHandle(handle);
    check->SetLoginName(args.first());
    check->SetLoginPassword(password);
    check->Start();
    app.exec();
    // A failed check writes its log line after the answer; let it finish.
    TThread::WaitForAll(std::chrono::seconds(10));
    PrintLine(QString::number(result));
    return 0;
}

int LoginWindow(const QfInvocation& call)
{
    if (!call.args.isEmpty())
        return Fail(QStringLiteral("usage: qftool window login"));
    int argc = call.argc;
    QApplication app(argc, call.argv);
    int result = 0;
    {
        TFormLogin form;
        result = form.exec();
    }
    TThread::WaitForAll(std::chrono::seconds(35));
    PrintLine(result == QDialog::Accepted ? QStringLiteral("1") : QStringLiteral("0"));
    return 0;
}

const QfCommandRegistrar r1("login", "login NAME [--url URL]   one account check (password on stdin), prints 1 or 0",
                            Login, {"--url="});
const QfCommandRegistrar r2("window login", "window login   the login window on its own; prints 1 after a login",
                            LoginWindow);

} // namespace
