#pragma once
// One account check against the maker's login endpoint. The login window creates one per
// attempt, sets the three inputs and starts it; the thread posts the obscured name and password,
// reports with exactly one UM_LOGINOVER to MainHandle (wParam kLoginOverWParam, lParam a
// TLoginAnswer) and frees itself.
#include "platform/TThread.h"
#include "platform/WindowMessages.h"

#include <QString>

// The wParam of every UM_LOGINOVER.
constexpr WPARAM kLoginOverWParam = 0;

// The lParam of UM_LOGINOVER. A window takes every value other than Accepted as a refusal.
enum class TLoginAnswer : LPARAM {
    Refused = 0, // the endpoint refused the account, or the check could not be made
    Accepted = 1,
};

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
