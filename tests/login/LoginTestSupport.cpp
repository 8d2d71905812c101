#include "LoginTestSupport.h"

#include "login/LoginConfig.h"
#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "settings/UnitGlobalVars.h"
#include "util/ErrorLog.h"

#include <QDirIterator>

#include <chrono>

RecordingWindow::RecordingWindow(const LoginTestEnvironment* environment)
{
    // The environment is read at each message and must outlive this window.
    handle_ = RegisterWindowHandle(this, [this, environment](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == UM_LOGINOVER)
            messages.push_back({wParam, lParam, environment ? int(environment->LogLines().size()) : 0});
        return 0;
    });
}

LoginTestEnvironment::LoginTestEnvironment() : oldXdg_(qgetenv("XDG_CONFIG_HOME")), oldLoginUrl_(LoginApiUrl)
{
    qputenv("XDG_CONFIG_HOME", keyDir_.path().toUtf8());
    SetLoginConfigFolder(configDir_.path());
    SetLogBaseFolder(logDir_.path());
    LoggedIn = false;
}

LoginTestEnvironment::~LoginTestEnvironment()
{
    // Checks still under way must not outlive the folders and servers of the test.
    TThread::WaitForAll(std::chrono::seconds(60));
    qputenv("XDG_CONFIG_HOME", oldXdg_);
    SetLoginConfigFolder(QString());
    SetLogBaseFolder(QString());
    LoginApiUrl = oldLoginUrl_;
    LoggedIn = false;
}

QList<QByteArray> LoginTestEnvironment::LogLines() const
{
    QList<QByteArray> lines;
    QDirIterator it(logDir_.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        for (QByteArray line : ReadFile(it.next()).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                lines << line;
        }
    }
    return lines;
}
