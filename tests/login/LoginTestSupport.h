#pragma once
// What the login tests share: a window that records UM_LOGINOVER, the error log's lines, and an
// environment of temporary folders for the key, the config file and the log.
#include "platform/WindowMessages.h"
#include "support/TestHelpers.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <vector>

struct LoginMessage {
    WPARAM wParam;
    LPARAM lParam;
    int logLinesAtThatTime; // log lines written before the window heard the answer
};

class LoginTestEnvironment;

// Registers itself as a window and records every UM_LOGINOVER it receives.
class RecordingWindow : public QObject {
public:
    explicit RecordingWindow(const LoginTestEnvironment* environment = nullptr);
    HWND Handle() const { return handle_; }
    std::vector<LoginMessage> messages;

private:
    HWND handle_;
};

// Temporary folders for the user's key ($XDG_CONFIG_HOME), config.xml and the error log; the
// previous settings come back when it goes.
class LoginTestEnvironment {
public:
    LoginTestEnvironment();
    ~LoginTestEnvironment();
    QString ConfigFolder() const { return configDir_.path(); }
    QString ConfigFile() const { return configDir_.path() + QStringLiteral("/config.xml"); }
    QString KeyHome() const { return keyDir_.path(); }
    // Every line of every error log file, in file order.
    QList<QByteArray> LogLines() const;

private:
    QTemporaryDir keyDir_;
    QTemporaryDir configDir_;
    QTemporaryDir logDir_;
    QByteArray oldXdg_;
    QString oldLoginUrl_;
};
