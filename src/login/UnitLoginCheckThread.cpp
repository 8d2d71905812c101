/*
 * Sends one name and password to the login endpoint and turns the outcome into a window message.
 * Execute builds the obscured fields, posts them through a client of its own and compares the
 * decoded answer with the one accepted text. The inputs must be set before the thread starts,
 * because Execute reads them without a lock.
 */
#include "login/UnitLoginCheckThread.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "platform/UserMessages.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"
#include "util/ErrorLog.h"
#include "util/Obscure.h"

#include <exception>

namespace {

QStringList LoginFields(const QString& name, const QString& password)
{
    return {QStringLiteral("UserName=") + ObscureText(name), QStringLiteral("Password=") + ObscureText(password)};
}

} // namespace

// Gives the same bytes the check posts, since HttpPostForm also passes LoginFields through
// BuildFormBody.
QByteArray LoginRequestBody(const QString& name, const QString& password)
{
    return BuildFormBody(LoginFields(name, password));
}

bool IsAcceptedLoginAnswer(const QString& answer)
{
    // Only ASCII letters fold: a character such as the Kelvin sign must not pass for "k".
    return SameAsciiText(answer, u"{\"LoginState\":1}");
}

void TLoginCheckThread::Execute()
{
    bool accepted = false;
    QString failure;
    bool failed = false;
    try {
        THttpCli client;
        client.InactivityTimeoutSec = InactivityTimeoutSec;
        const QString answer =
            HttpPostForm(client, LoginApiUrl, LoginFields(FLoginName, FLoginPassword), false, AnswerDecoding::Ansi);
        // An answer that does not match leaves failed false, so it is reported as Refused without
        // a log line.
        accepted = IsAcceptedLoginAnswer(answer);
    } catch (const EHttpError& e) {
        failed = true;
        failure = e.Reason;
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    // The window hears first; the log line follows.
    SendMessage(FMainHandle, UM_LOGINOVER, kLoginOverWParam,
                static_cast<LPARAM>(accepted ? TLoginAnswer::Accepted : TLoginAnswer::Refused));
    if (failed)
        WriteLogLine(ErrorLogName, ToAnsi(failure), true);
}
