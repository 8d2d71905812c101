// The account check: the bytes it sends, which answers count as a login, and how it fails.
#include "LoginTestSupport.h"

#include "login/UnitLoginCheckThread.h"
#include "net/HttpExchange.h"
#include "settings/UnitGlobalVars.h"
#include "support/NetworkFaults.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Every setting goes in before Start, as the check may read it as soon as it runs. The pointer is
// dropped afterwards, so a test follows the check through the messages its window gets and through
// TThread::WaitForAll.
void StartCheck(HWND handle, const QString& name, const QString& password, int timeoutSec = 30)
{
    auto* check = new TLoginCheckThread;
    check->SetMainHandle(handle);
    check->SetLoginName(name);
    check->SetLoginPassword(password);
    check->InactivityTimeoutSec = timeoutSec;
    check->Start();
}

// Runs one check against a server that answers with status and body; returns the messages.
std::vector<LoginMessage> CheckWithAnswer(LoginTestEnvironment& env, int status, const QByteArray& body)
{
    RawHttpServer server(
        [&](const RawHttpRequest&, RawHttpConnection& c) { c.Send(RawHttpServer::Answer(status, body)); });
    LoginApiUrl = server.Url(QStringLiteral("/Login"));
    RecordingWindow window(&env);
    StartCheck(window.Handle(), QStringLiteral("abc"), QStringLiteral("pw"));
    // EXPECT, since gtest's ASSERT macros return without a value and would not compile here. A
    // missing answer leaves the list empty, which the caller's size check catches.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !window.messages.empty(); }));
    // A failed check writes its log line after it has sent its message. Without this wait the
    // caller could count the lines too early.
    TThread::WaitForAll(std::chrono::seconds(60));
    return window.messages;
}

} // namespace

// Each field is Base64 of its code-page bytes with, in the short rows, the two halves swapped: abc
// encodes to YWJj and travels as JjYW. No percent-encoding follows, so '=' and line breaks appear
// in the body as they are.
TEST(LoginCheckThread, SendsTheObscuredFieldsAsTheRawFormBody)
{
    struct Case {
        const char* what;
        QString name;
        QString password;
        QByteArray body;
    };
    // 57 bytes give 57 / 3 * 4 = 76 Base64 characters, and the CR LF adds two more, so the last
    // name takes up 78 bytes in the body.
    const Case cases[] = {
        {"empty fields", QString(), QString(), "UserName=&Password="},
        {"abc", QStringLiteral("abc"), QStringLiteral("secret"), "UserName=JjYW&Password=cmV0c2Vj"},
        {"code-page name, '=' not escaped", QStringLiteral("中文"), QStringLiteral("abc"),
         "UserName=xA==1tDO&Password=JjYW"},
        {"57 bytes: the Base64 line break travels in the body", QString(57, QLatin1Char('a')), QStringLiteral("abc"),
         "UserName=FhYWFhYWFhYWFhYWFh\r\nYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWYWFhYWFhYWFhYWFhYWFh&Password=JjYW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginTestEnvironment env;
        RawHttpServer server([](const RawHttpRequest&, RawHttpConnection& conn) {
            conn.Send(RawHttpServer::Answer(200, "{\"LoginState\":0}"));
        });
        LoginApiUrl = server.Url(QStringLiteral("/Login"));
        RecordingWindow window;
        StartCheck(window.Handle(), c.name, c.password);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.messages.empty(); }));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const RawHttpRequest& r = requests.front();
        EXPECT_TRUE(r.raw.startsWith("POST /Login HTTP/1.0\r\n")) << r.raw.constData();
        EXPECT_EQ(r.body, c.body);
        // The length counts bytes of the finished body, so both bytes of a line break are
        // included.
        EXPECT_EQ(r.Header("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(QString::fromLatin1(r.Header("User-Agent")), BrowserUserAgent);
        EXPECT_TRUE(r.Header("Referer").isEmpty());
        // LoginRequestBody must give the same bytes as the wire, because the tool test builds its
        // expected body with it.
        EXPECT_EQ(LoginRequestBody(c.name, c.password), c.body);
    }
}

// The whole body has to match, with only the case of letters left free: a space in front, a line
// end behind or a quoted 1 turns it into a refusal. A failing status decides before the body does,
// so the accepting text under 500 is still a failure.
TEST(LoginCheckThread, OnlyTheExactAnswerIsALogin)
{
    struct Case {
        int status;
        QByteArray body;
        LPARAM expected;
        int logLines; // a failed request is logged, a refusal is not
    };
    const Case cases[] = {
        {200, "{\"LoginState\":1}", 1, 0},
        {200, "{\"loginstate\":1}", 1, 0},
        {200, "{\"LOGINSTATE\":1}", 1, 0},
        {401, "{\"LoginState\":1}", 1, 0}, // 401 answers are read like any other
        {200, "{\"LoginState\":1}\r\n", 0, 0},
        {200, "{ \"LoginState\":1}", 0, 0},
        {200, "{\"LoginState\":0}", 0, 0},
        {200, "{\"LoginState\":\"1\"}", 0, 0},
        {200, "", 0, 0},
        {500, "{\"LoginState\":1}", 0, 1},
        {404, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.status).arg(QString::fromLatin1(c.body)).toStdString());
        LoginTestEnvironment env;
        const auto messages = CheckWithAnswer(env, c.status, c.body);
        ASSERT_EQ(messages.size(), 1u);
        // wParam 0 marks an answer; the login window ignores a message with code 1, so the result
        // is in lParam alone.
        EXPECT_EQ(messages[0].wParam, 0u);
        EXPECT_EQ(messages[0].lParam, c.expected);
        EXPECT_EQ(env.LogLines().size(), c.logLines);
    }
}

TEST(LoginCheckThread, CaseIsFoldedForAsciiLettersOnly)
{
    EXPECT_TRUE(IsAcceptedLoginAnswer(QStringLiteral("{\"lOgInStAtE\":1}")));
    // U+017F (long s) folds to "s" under Unicode rules, but is not an ASCII letter.
    EXPECT_FALSE(IsAcceptedLoginAnswer(QStringLiteral("{\"Login\u017Ftate\":1}")));
    EXPECT_FALSE(IsAcceptedLoginAnswer(QStringLiteral("{\"LoginState\":1} ")));
}

TEST(LoginCheckThread, AFailureIsAnsweredFirstAndLoggedAfter)
{
    LoginTestEnvironment env;
    // A server that takes the request and never answers.
    std::atomic<bool> done{false};
    // The handler holds the connection open until done is set. Stopping() is the second way out,
    // needed when an assertion ends the test before that line.
    RawHttpServer server([&](const RawHttpRequest&, RawHttpConnection& c) {
        while (!done && !c.Stopping())
            c.SleepMs(20);
    });
    LoginApiUrl = server.Url(QStringLiteral("/Login"));
    RecordingWindow window(&env);
    StartCheck(window.Handle(), QStringLiteral("abc"), QStringLiteral("pw"), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.messages.empty(); }));
    done = true;
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].lParam, 0);
    // No line existed when the message arrived and one exists after the wait; the two checks
    // together prove the order.
    EXPECT_EQ(window.messages[0].logLinesAtThatTime, 0);
    EXPECT_EQ(env.LogLines(), QList<QByteArray>{"Request aborted on timeout"});
}

// A server that fails in the middle of the exchange gives the failure answer and one log line;
// one that is only slow still lets the user in.
TEST(LoginCheckThread, NetworkFaultsAreFailuresThatAreLogged)
{
    for (const NetworkFault& fault : NetworkFaults()) {
        SCOPED_TRACE(fault.name);
        const AnswerLimitForCase limit(fault);
        LoginTestEnvironment env;
        // Every fault is handed the accepting answer, so a result of 0 can only come from the
        // fault itself.
        RawHttpServer server([&fault](const RawHttpRequest&, RawHttpConnection& c) {
            fault.serve(c, RawHttpServer::Answer(200, "{\"LoginState\":1}"));
        });
        LoginApiUrl = server.Url(QStringLiteral("/Login"));
        RecordingWindow window(&env);
        StartCheck(window.Handle(), QStringLiteral("abc"), QStringLiteral("pw"), 1);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.messages.empty(); }));
        ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
        ASSERT_EQ(window.messages.size(), 1u);
        const QList<QByteArray> log = env.LogLines();
        // An empty logLine marks a fault the check must survive: the login succeeds and nothing is
        // logged.
        if (fault.logLine.isEmpty()) {
            EXPECT_EQ(window.messages[0].lParam, 1);
            EXPECT_TRUE(log.isEmpty());
        } else {
            EXPECT_EQ(window.messages[0].lParam, 0);
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(QString::fromUtf8(log.first()).contains(fault.logLine)) << log.first().toStdString();
        }
    }
}

TEST(LoginCheckThread, ARefusedConnectionIsAFailure)
{
    LoginTestEnvironment env;
    // No server stands behind this address, so the check fails at connecting and still has to
    // answer its window with 0 and log one line.
    const ClosedPort closed;
    LoginApiUrl = closed.Url(QStringLiteral("/Login"));
    RecordingWindow window(&env);
    StartCheck(window.Handle(), QStringLiteral("abc"), QStringLiteral("pw"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.messages.empty(); }));
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
    EXPECT_EQ(window.messages[0].lParam, 0);
    EXPECT_EQ(env.LogLines().size(), 1);
}

TEST(LoginCheckThread, EveryCheckAnswersOnce)
{
    LoginTestEnvironment env;
    // JjYW is abc as it is sent. The & in the comparison ends the field, so a longer name with the
    // same start would not match.
    RawHttpServer server([](const RawHttpRequest& r, RawHttpConnection& c) {
        // The first name is refused, the second accepted.
        c.Send(RawHttpServer::Answer(200, r.body.startsWith("UserName=JjYW&") ? "{\"LoginState\":0}"
                                                                              : "{\"LoginState\":1}"));
    });
    LoginApiUrl = server.Url(QStringLiteral("/Login"));
    RecordingWindow window;
    StartCheck(window.Handle(), QStringLiteral("abc"), QStringLiteral("pw"));
    StartCheck(window.Handle(), QStringLiteral("xyz"), QStringLiteral("pw"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.messages.size() == 2; }));
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
    EXPECT_EQ(window.messages.size(), 2u);
    // The checks run side by side and may answer in either order, so only the sum is fixed: one 0
    // and one 1.
    EXPECT_EQ(window.messages[0].lParam + window.messages[1].lParam, 1);
}
