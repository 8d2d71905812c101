#include "net/HttpExchange.h"
#include "net/HttpCli.h"
#include "platform/CodePage.h"
#include "support/NetworkFaults.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

namespace {

// Compared byte for byte with the header of both GET and POST requests, so the order of the types
// and the blanks after the commas count too.
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// Answers every request with the same bytes.
RawHttpServer::Handler Always(const QByteArray& answer)
{
    // The answer is captured by value because the handler outlives this call, while the reference
    // parameter is usually bound to a temporary that dies at the end of the caller's statement.
    return [answer](const RawHttpRequest&, RawHttpConnection& c) { c.Send(answer); };
}

// The header lines of a raw request, without the request line.
QList<QByteArray> HeaderLines(const QByteArray& raw)
{
    // Cutting before the blank line also drops the last header's line end, so the split yields no
    // empty element at the end. "GET / HTTP/1.0\r\nA: 1\r\nB: 2\r\n\r\n" gives "A: 1" and "B: 2".
    QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    lines.removeFirst();
    // Splitting at '\n' leaves a '\r' at the end of the lines; trimming removes it.
    for (QByteArray& l : lines)
        l = l.trimmed();
    return lines;
}

} // namespace

TEST(HttpExchange, TextGetSendsExactlyTheClientsRequest)
{
    RawHttpServer server(Always(RawHttpServer::Answer(200, "héllo")));
    THttpCli client;
    EXPECT_EQ(HttpGetText(client, server.Url(QStringLiteral("/s.php?w=a+b&page=2")),
                          QStringLiteral("http://site.example/"), AnswerDecoding::Utf8),
              QStringLiteral("héllo"));
    const auto requests = server.Requests();
    // An assertion that ends the test here, because the next line indexes the list.
    ASSERT_EQ(requests.size(), 1u);
    const RawHttpRequest& r = requests[0];
    // Matching through the line end pins the whole request line: '+' and '&' in the query go out
    // as given, and nothing follows the version.
    EXPECT_TRUE(r.raw.startsWith("GET /s.php?w=a+b&page=2 HTTP/1.0\r\n")) << r.raw.toStdString();
    EXPECT_EQ(r.Header("Accept"), kAccept);
    EXPECT_EQ(r.Header("User-Agent"), BrowserUserAgent.toUtf8());
    EXPECT_EQ(r.Header("Referer"), QByteArray("http://site.example/"));
    EXPECT_EQ(r.Header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.Port()));
    // Nothing else: no cookies, no compression, no keep-alive.
    EXPECT_EQ(HeaderLines(r.raw).size(), 4) << r.raw.toStdString();
    // The request stops at the blank line, so a GET carries no body.
    EXPECT_TRUE(r.raw.endsWith("\r\n\r\n"));
}

TEST(HttpExchange, GetWithoutRefererSendsNone)
{
    RawHttpServer server(Always(RawHttpServer::Answer(200, "x")));
    THttpCli client;
    HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
    EXPECT_EQ(server.Requests().at(0).Header("Referer"), QByteArray());
}

TEST(HttpExchange, FormPostBodyHeadersAndAgents)
{
    // These four bytes are 中文 in GBK. The Ansi decoding goes through the process code page, so
    // this test relies on that being GBK.
    RawHttpServer server(Always(RawHttpServer::Answer(200, "\xD6\xD0\xCE\xC4")));
    THttpCli client;
    const QString answer = HttpPostForm(client, server.Url(QStringLiteral("/Login")),
                                        {QStringLiteral("A=1"), QStringLiteral("B=2")}, false, AnswerDecoding::Ansi);
    EXPECT_EQ(answer, QStringLiteral("中文"));
    // The fourth argument picks the agent: true sends the fixed string checked below, false sends
    // BrowserUserAgent.
    HttpPostForm(client, server.Url(QStringLiteral("/Tongji")), {QStringLiteral("N=中")}, true, AnswerDecoding::Utf8);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const RawHttpRequest& post = requests[0];
    EXPECT_TRUE(post.raw.startsWith("POST /Login HTTP/1.0\r\n"));
    EXPECT_EQ(post.body, QByteArray("A=1&B=2"));
    EXPECT_EQ(post.Header("Content-Length"), QByteArray("7"));
    EXPECT_EQ(post.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(post.Header("Accept"), kAccept);
    EXPECT_EQ(post.Header("User-Agent"), BrowserUserAgent.toUtf8());
    EXPECT_EQ(post.Header("Referer"), QByteArray());
    // The four headers with values checked above plus one more line. A Referer line, even an empty
    // one, would raise the count.
    EXPECT_EQ(HeaderLines(post.raw).size(), 5) << post.raw.toStdString();

    const RawHttpRequest& ping = requests[1];
    EXPECT_EQ(ping.Header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; ICS)"));
    EXPECT_EQ(ping.body, QByteArray("N=\xD6\xD0")); // the body is code-page text
    // The length counts encoded bytes, not characters: "N=" is two and 中 is two more in GBK, so 4
    // for a text of 3 characters.
    EXPECT_EQ(ping.Header("Content-Length"), QByteArray("4"));
}

TEST(HttpExchange, EmptyPostBody)
{
    RawHttpServer server(Always(RawHttpServer::Answer(200, "")));
    THttpCli client;
    EXPECT_EQ(HttpPostForm(client, server.Url(), {}, false, AnswerDecoding::Utf8), QString());
    // A post without fields still announces its length instead of leaving the header out.
    EXPECT_EQ(server.Requests().at(0).Header("Content-Length"), QByteArray("0"));
}

TEST(HttpExchange, StatusTable)
{
    // Failure starts at 400, which the rows 399 and 400 pin from both sides. 401 and 407 are the
    // exceptions above that border: their body is returned like that of a good answer.
    struct Case {
        int status;
        bool fails;
    } cases[] = {{200, false}, {202, false}, {301, false}, {399, false}, {400, true}, {401, false},
                 {403, true},  {404, true},  {407, false}, {500, true},  {503, true}};
    for (const Case& c : cases) {
        RawHttpServer server(Always(RawHttpServer::Answer(c.status, "body")));
        THttpCli client;
        try {
            const QString text = HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
            EXPECT_FALSE(c.fails) << c.status;
            EXPECT_EQ(text, QStringLiteral("body"));
        } catch (const EHttpError& e) {
            EXPECT_TRUE(c.fails) << c.status;
            EXPECT_EQ(e.Number, c.status);
        }
        // Checked after both outcomes: the status stays readable on the client even when the call
        // has thrown.
        EXPECT_EQ(client.StatusCode(), c.status);
    }
}

TEST(HttpExchange, FollowsFiveRedirectsAndFailsAtTheSixth)
{
    for (int hops : {5, 6}) {
        RawHttpServer server([hops](const RawHttpRequest& r, RawHttpConnection& c) {
            // The target is the hop number, so "/3" gives 3 and is redirected to "/4" until the
            // number reaches hops.
            const int n = r.target.mid(1).toInt();
            if (n < hops)
                c.Send(RawHttpServer::Answer(302, "",
                                             "Location: /" + QByteArray::number(n + 1) + "\r\nSet-Cookie: s=1\r\n"));
            else
                c.Send(RawHttpServer::Answer(200, "arrived"));
        });
        THttpCli client;
        if (hops == 5) {
            EXPECT_EQ(HttpGetText(client, server.Url(QStringLiteral("/0")), QString(), AnswerDecoding::Utf8),
                      QStringLiteral("arrived"));
            const auto requests = server.Requests();
            // Five redirects, from /0 to /4, plus the final answer at /5 make six requests.
            EXPECT_EQ(requests.size(), 6u);
            for (const auto& r : requests)
                EXPECT_EQ(r.Header("Cookie"), QByteArray()); // cookies are never kept
        } else {
            // With six hops /5 redirects as well, and that sixth redirect raises the error, so /6
            // is never returned as text.
            EXPECT_THROW(HttpGetText(client, server.Url(QStringLiteral("/0")), QString(), AnswerDecoding::Utf8),
                         EHttpError);
        }
    }
}

TEST(HttpExchange, SilentServerFailsWithTheTimeoutReason)
{
    // Waiting keeps the connection open, so the client's own limit has to end the request. A
    // handler that simply returned would test a closed connection instead.
    RawHttpServer server([](const RawHttpRequest&, RawHttpConnection& c) { c.WaitForPeerClose(); });
    THttpCli client;
    client.InactivityTimeoutSec = 1;
    try {
        HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
        FAIL() << "a silent server must fail the request";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Reason, QStringLiteral("Request aborted on timeout"));
    }
}

TEST(HttpExchange, HeadersThenSilenceAlsoTimesOut)
{
    RawHttpServer server([](const RawHttpRequest&, RawHttpConnection& c) {
        // Promises 100 bytes and sends 7. The limit must also apply while the body is arriving,
        // and the part already received must not be returned as an answer.
        c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial");
        c.WaitForPeerClose();
    });
    THttpCli client;
    client.InactivityTimeoutSec = 1;
    try {
        HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
        FAIL();
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Reason, THttpCli::TimeoutReason);
    }
}

TEST(HttpExchange, SlowAnswerWithinTheLimitCompletes)
{
    RawHttpServer server([](const RawHttpRequest&, RawHttpConnection& c) {
        // Counterpart of the two timeout tests: under the same one-second limit, this answer must
        // come back whole.
        ServeSlowly(c, RawHttpServer::Answer(200, "slow but steady"));
    });
    THttpCli client;
    client.InactivityTimeoutSec = 1;
    EXPECT_EQ(HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8), QStringLiteral("slow but steady"));
}

TEST(HttpExchange, BrokenAndRefusedConnectionsFail)
{
    // Closed in the body, in a header line, after a header line: never a whole answer.
    for (const QByteArray& cut : {QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part"),
                                  QByteArray("HTTP/1.0 200 OK\r\nContent-"),
                                  QByteArray("HTTP/1.0 200 OK\r\nServer: x\r\n"), QByteArray("HTTP/1.0 200 OK")}) {
        SCOPED_TRACE(cut.constData());
        RawHttpServer server([cut](const RawHttpRequest&, RawHttpConnection& c) { c.Send(cut); });
        THttpCli client;
        // In HTTP/1.0 closing the connection may legally end a body that has no Content-Length.
        // The last three pieces stop before the blank line, so the close must count as a failure
        // there too.
        EXPECT_THROW(HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8), EHttpError);
    }
    // A port that nobody listens on.
    const ClosedPort closed;
    THttpCli client;
    EXPECT_THROW(HttpGetText(client, closed.Url(), QString(), AnswerDecoding::Utf8), EHttpError);
}

TEST(HttpExchange, AnswerAboveTheLimitFailsInsteadOfFillingMemory)
{
    RawHttpServer server(Always(RawHttpServer::Answer(200, QByteArray(64 * 1024, 'x'))));
    THttpCli client;
    client.MaxAnswerBytes = 1024;
    // 65536 bytes against a limit of 1024: the caller gets an error, not the first 1024 bytes.
    EXPECT_THROW(HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8), EHttpError);
}

TEST(HttpExchange, AnswerDecodings)
{
    // UTF-8 pages are read as UTF-8 whatever they say; GBK answers with the code page.
    RawHttpServer server(
        Always(RawHttpServer::Answer(200, "\xE4\xB8\xAD \xD6\xD0", "Content-Type: text/html; charset=gbk\r\n")));
    THttpCli client;
    const QString utf8 = HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
    EXPECT_TRUE(utf8.startsWith(QStringLiteral("中 ")));
    // The last two bytes, D6 D0, are 中 in GBK but invalid in UTF-8, hence the replacement
    // character. The charset in the header does not change the decoding.
    EXPECT_TRUE(utf8.contains(QChar(0xFFFD)));
    const QString ansi = HttpGetText(client, server.Url(), QString(), AnswerDecoding::Ansi);
    EXPECT_TRUE(ansi.endsWith(QStringLiteral("中")));
}

// A form POST follows no redirect, whatever the status and wherever it points: the body (a
// password, say) never reaches another address, and the request fails with its own reason. A
// text GET still follows its redirects.
TEST(HttpExchange, PostFollowsNoRedirect)
{
    RawHttpServer elsewhere(Always(RawHttpServer::Answer(200, "{\"LoginState\":1}")));
    struct Case {
        int status;
        bool sameServer;
    } cases[] = {{301, false}, {302, false}, {303, false}, {307, false}, {308, false}, {307, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const QByteArray location =
            c.sameServer ? QByteArray("/Other") : elsewhere.Url(QStringLiteral("/Login")).toLatin1();
        RawHttpServer server([&](const RawHttpRequest& r, RawHttpConnection& conn) {
            if (r.target == "/Login")
                conn.Send(RawHttpServer::Answer(c.status, "", "Location: " + location + "\r\n"));
            else
                conn.Send(RawHttpServer::Answer(200, "arrived"));
        });
        const size_t reachedElsewhere = elsewhere.Requests().size();
        THttpCli client;
        try {
            HttpPostForm(client, server.Url(QStringLiteral("/Login")),
                         {QStringLiteral("UserName=a"), QStringLiteral("PassWord=secret")}, false,
                         AnswerDecoding::Utf8);
            FAIL() << "a redirect of a POST must fail the request";
        } catch (const EHttpError& e) {
            EXPECT_TRUE(e.Reason.startsWith(THttpCli::PostRedirectReason)) << e.Reason.toStdString();
        }
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(elsewhere.Requests().size(), reachedElsewhere);
        // The same redirect of a GET is followed.
        EXPECT_EQ(HttpGetText(client, server.Url(QStringLiteral("/Login")), QString(), AnswerDecoding::Utf8),
                  c.sameServer ? QStringLiteral("arrived") : QStringLiteral("{\"LoginState\":1}"));
    }
}

// A server that drips its answer cannot hold the request: the deadline of the whole exchange
// or its lowest speed ends it, each with a reason that names it; within both it completes.
TEST(HttpExchange, DripFeedingServersMeetTheDeadlineOrTheLowestSpeed)
{
    const QByteArray answer = RawHttpServer::Answer(200, QByteArray(200, 'a'));
    struct Case {
        const char* name;
        bool inBody;
        int deadlineSec, lowSpeed;
        QString reason;
    } cases[] = {
        {"header lines, deadline", false, 2, 0, THttpCli::DeadlineReason(2)},
        {"body bytes, deadline", true, 2, 0, THttpCli::DeadlineReason(2)},
        {"body bytes, lowest speed", true, 600, 1000, THttpCli::LowSpeedReason(1000, 1)},
        {"header lines, lowest speed", false, 600, 1000, THttpCli::LowSpeedReason(1000, 1)},
        {"within both", true, 600, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawHttpRequest&, RawHttpConnection& conn) { DripFeed(conn, answer, c.inBody); });
        THttpCli client;
        client.InactivityTimeoutSec = 1;
        client.DeadlineSec = c.deadlineSec;
        client.LowSpeedBytesPerSec = c.lowSpeed;
        client.LowSpeedWindowSec = 1;
        if (c.reason.isEmpty()) {
            EXPECT_EQ(HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8),
                      QString(200, QLatin1Char('a')));
            continue;
        }
        try {
            HttpGetText(client, server.Url(), QString(), AnswerDecoding::Utf8);
            FAIL() << "a dripping server must fail the request";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Reason, c.reason);
        }
    }
}
