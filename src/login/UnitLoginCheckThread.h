#pragma once
// One account check against the maker's login endpoint. The login window creates one per
// attempt, sets the three inputs and starts it; the thread posts the obscured name and password,
// reports with exactly one UM_LOGINOVER to MainHandle (wParam 0; lParam 1 accepted, 0 refused or
// failed) and frees itself.
#include "platform/TThread.h"
#include "platform/WindowMessages.h"

#include <QString>

class TLoginCheckThread : public TThread {
public:
    void SetMainHandle(HWND handle) { FMainHandle = handle; }
    void SetLoginName(const QString& name) { FLoginName = name; }
    void SetLoginPassword(const QString& password) { FLoginPassword = password; }

    HWND MainHandle() const { return FMainHandle; }
    QString LoginName() const { return FLoginName; }
    QString LoginPassword() const { return FLoginPassword; }

    // Seconds without network activity after which the request fails; tests shorten it.
    int InactivityTimeoutSec = 30;

protected:
    void Execute() override;

private:
    HWND FMainHandle = 0;
    QString FLoginPassword;
    QString FLoginName;
};

// The request body "UserName=<obscured name>&Password=<obscured password>" in code-page bytes.
// The obscured values go in as they are: no percent-encoding, line breaks of long values kept.
QByteArray LoginRequestBody(const QString& name, const QString& password);

// True only for the whole answer {"LoginState":1}, compared without regard to ASCII case.
bool IsAcceptedLoginAnswer(const QString& answer);
