// Fetching the ed2k links of scraped results: reading a detail page, where the page is, and the
// worker thread's messages against a local server.
#include "support/NetworkFaults.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "search/DetailLinkThread.h"
#include "search/DetailPage.h"
#include "settings/UnitTypeDefs.h"
#include "util/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The file name holds a bare "&", which HTML must write as "&amp;". A test that gets this exact
// text back from a page has also shown that the reference was decoded.
const QString kLink = QStringLiteral("ed2k://|file|a&b.avi|1048576|0123456789ABCDEF0123456789ABCDEF|/");

TEST(DetailPage, FindsTheFirstEd2kLink)
{
    // A link counts when an anchor's href or its text starts with the scheme, in any letter case,
    // once surrounding white space is trimmed. The same text in a plain paragraph, or the scheme
    // in the middle of another address, gives an empty string. What is found keeps the page's own
    // letter case.
    struct Case {
        const char* html;
        QString expected;
    } cases[] = {
        {"<p><a href=\"/x\">x</a><a href=\"ed2k://|file|a&amp;b.avi|1048576|0123456789ABCDEF0123456789ABCDEF|/\">"
         "下载</a><a href=\"ed2k://|file|second|1|0123456789ABCDEF0123456789ABCDEF|/\">2</a></p>",
         kLink},
        {"<A HREF='ED2K://|file|up.avi|1|00|/'>x</A>", QStringLiteral("ED2K://|file|up.avi|1|00|/")},
        {"<a href=\"javascript:go()\">\r\n ed2k://|file|t.mp3|2|00|/ </a>",
         QStringLiteral("ed2k://|file|t.mp3|2|00|/")},
        {"<a href=\" ed2k://|file|s.mp3|2|00|/\">s</a>", QStringLiteral("ed2k://|file|s.mp3|2|00|/")},
        {"<p>ed2k://|file|plain.avi|1|00|/</p><a href=\"/d/1.html\">no</a>", QString()},
        {"<a href=\"http://x/ed2k://\">ed2k:/ not</a>", QString()},
        {"", QString()},
        {"<a href=\"ed2k", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindEd2kLink(QString::fromUtf8(c.html)), c.expected) << c.html;
}

TEST(DetailPage, ResolvesTheDetailAddress)
{
    // The root has no closing slash, so "d/2.html" needs one put in between, while the link that
    // starts with "//" takes only the root's scheme. Characters beyond ASCII go out as
    // percent-encoded UTF-8. The cases with a scheme other than HTTP or HTTPS give an empty
    // string, as an empty link does.
    const QString root = QStringLiteral("http://site.test:8080");
    struct Case {
        const char* link;
        const char* expected;
    } cases[] = {
        {"/d/1.html", "http://site.test:8080/d/1.html"},
        {"d/2.html", "http://site.test:8080/d/2.html"},
        {"/d.php?id=1&amp;t=2", "http://site.test:8080/d.php?id=1&t=2"},
        {"https://other.test/d/3.html", "https://other.test/d/3.html"},
        {"//cdn.test/d/4.html", "http://cdn.test/d/4.html"},
        {"/d/中文.html", "http://site.test:8080/d/%E4%B8%AD%E6%96%87.html"},
        {"", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"ed2k://|file|x|1|00|/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetailPageUrl(QString::fromUtf8(c.link), root), QString::fromUtf8(c.expected)) << c.link;
}

TEST(DetailPage, DecodesCharacterReferences)
{
    // Names match in any letter case, and numbers may be hexadecimal or decimal: x4E2D is 中 and
    // 25991, which is 0x6587, is 文.
    EXPECT_EQ(DecodeCharacterReferences(QStringLiteral("a&amp;b&lt;&GT;&quot;&#39;&#x4E2D;&#25991;")),
              QStringLiteral("a&b<>\"'中文"));
    // These stay as they are: a name that is not decoded, a number without digits, 0xD800, which
    // is half a surrogate pair and no character, and a name without its semicolon.
    EXPECT_EQ(DecodeCharacterReferences(QStringLiteral("&nbsp;&&#;&#xD800;&amp")),
              QStringLiteral("&nbsp;&&#;&#xD800;&amp"));
}

// The texts the window reads a fetch's result from: written exactly, read in any case.
TEST(DetailPage, FetchResultsHaveTheirTexts)
{
    const struct {
        TFetchResult result;
        const char* text;
    } cases[] = {{TFetchResult::Fetched, "OK"}, {TFetchResult::PageFailed, "E"}, {TFetchResult::NoLink, "L"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FetchResultText(c.result), QByteArray(c.text)) << c.text;
        EXPECT_EQ(ReadFetchResult(c.text), c.result) << c.text;
        EXPECT_EQ(ReadFetchResult(QByteArray(c.text).toLower()), c.result) << c.text;
    }
    // Nothing is trimmed or completed: a first letter alone or a trailing space gives no result at
    // all.
    for (const char* other : {"", "O", "OK ", "X"})
        EXPECT_EQ(ReadFetchResult(other), std::nullopt) << other;
}

// One message as the recorder saw it. Without data the status stays empty, and without a
// ResultObject the address and link do, so an absent object looks the same as one with empty
// fields.
struct Received {
    TDetailLinkCode code;
    QByteArray status;
    QString searchUrl;
    QString link;
};

// Stands in for the main window: records every UM_GETSINGLEDETAIL with copies of what it carried.
class DetailRecorder {
public:
    DetailRecorder()
    {
        handle_ = RegisterWindowHandle(&window_, [this](UINT msg, WPARAM code, LPARAM value) -> LRESULT {
            if (msg != UM_GETSINGLEDETAIL)
                return 0;
            const auto* data = reinterpret_cast<const TThreadMessageData*>(value);
            Received r{static_cast<TDetailLinkCode>(code), {}, {}, {}};
            if (data) {
                r.status = data->ResultData;
                if (data->ResultObject) {
                    r.searchUrl = data->ResultObject->SearchUrl;
                    r.link = data->ResultObject->eMuleAddr;
                }
            }
            // Recorded before the hook runs, and the hook runs inside the handler, so a test can
            // act while the message is still being handled.
            messages.push_back(r);
            if (onMessage)
                onMessage(r);
            return 0;
        });
    }
    // Unregisters while messages and onMessage, which the handler uses, still exist; the members
    // are destroyed only after this body.
    ~DetailRecorder() { UnregisterWindowHandle(handle_); }
    HWND Handle() const { return handle_; }

    std::vector<Received> messages;
    std::function<void(const Received&)> onMessage;

private:
    QObject window_;
    HWND handle_ = 0;
};

// Escapes the link in both places, so the "&" of kLink reaches the worker as "&amp;" and an
// undecoded copy would not equal kLink.
QByteArray DetailHtml(const QString& link)
{
    return ("<html><body><h1>资源</h1><p>下载地址：<a href=\"" + link.toHtmlEscaped() + "\">" + link.toHtmlEscaped()
            + "</a></p></body></html>")
        .toUtf8();
}

// Runs the worker against a local server and collects its messages in window, while the test
// handles events until no TThread is left. The log folder and the default inactivity timeout are
// shared by the whole process, so they are set before a worker starts and changed again only after
// the last one has ended.
class DetailLinkThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogBaseFolder(logDir_.path());
        savedTimeout_ = THttpCli::DefaultInactivityTimeoutSec;
        THttpCli::DefaultInactivityTimeoutSec = 2;
    }
    void TearDown() override
    {
        // A failed ASSERT in Run or in a test can leave a worker behind, so this waits again
        // before the settings change and the server and the window are destroyed.
        EXPECT_TRUE(ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60)));
        THttpCli::DefaultInactivityTimeoutSec = savedTimeout_;
        // Must come before logDir_ is destroyed, which deletes the folder the log was written to.
        SetLogBaseFolder(QString());
    }

    // Returns when the worker has ended, so the messages and the server's requests are complete
    // afterwards. The ASSERT leaves only this method, not the calling test.
    void Run(TLMBDetailLinkThread::Kind kind, std::vector<TDetailLinkRequest> requests,
             std::shared_ptr<std::atomic<bool>> cancel = nullptr)
    {
        auto* thread = new TLMBDetailLinkThread(kind, std::move(requests), server.Url(QStringLiteral("/")).chopped(1));
        thread->SetMainHandle(window.Handle());
        thread->SetCancelFlag(cancel);
        thread->Start();
        ASSERT_TRUE(ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60)));
    }

    // Targets are compared with their letter case, so "/D/1.html" gets the 404 at the end.
    // "/d/2.html" answers 200 with an ordinary link, which separates a page without an ed2k link
    // from a page that failed.
    RawHttpServer server{[](const RawHttpRequest& request, RawHttpConnection& c) {
        if (request.target == "/d/1.html" || request.target == "/sub/d/4.html")
            c.Send(RawHttpServer::Answer(200, DetailHtml(kLink)));
        else if (request.target == "/d/2.html")
            c.Send(RawHttpServer::Answer(200, "<html><body><a href=\"/d/1.html\">别的</a></body></html>"));
        else if (request.target == "/d/silent.html")
            c.WaitForPeerClose();
        else
            c.Send(RawHttpServer::Answer(404, "<html>没有这个资源</html>"));
    }};
    DetailRecorder window;

private:
    QTemporaryDir logDir_;
    int savedTimeout_ = 30;
};

TEST_F(DetailLinkThreadTest, ABatchReportsEveryResultInOrderThenEnds)
{
    const QString referer = server.Url(QStringLiteral("/s.php?w=abc&order=0&page=2"));
    const QString absolute = server.Url(QStringLiteral("/sub/d/4.html"));
    Run(TLMBDetailLinkThread::Kind::Batch, {{QStringLiteral("/d/1.html"), referer},
                                            {QStringLiteral("d/2.html"), QString()},
                                            {QStringLiteral("/d/3.html"), referer},
                                            {absolute, referer},
                                            {QString(), QString()}});
    ASSERT_EQ(window.messages.size(), 6u);
    // A result without a link does not stop the batch: the second and third give L and E, and the
    // fourth still gives its link. The address comes back as given, so "d/2.html" keeps its
    // missing slash. BatchDone says OK although three of the five results did not.
    const struct {
        TDetailLinkCode code;
        const char* status;
        QString url;
        QString link;
    } expected[] = {{TDetailLinkCode::Batch, "OK", QStringLiteral("/d/1.html"), kLink},
                    {TDetailLinkCode::Batch, "L", QStringLiteral("d/2.html"), QString()},
                    {TDetailLinkCode::Batch, "E", QStringLiteral("/d/3.html"), QString()},
                    {TDetailLinkCode::Batch, "OK", absolute, kLink},
                    {TDetailLinkCode::Batch, "E", QString(), QString()},
                    {TDetailLinkCode::BatchDone, "OK", QString(), QString()}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(window.messages[i].code, expected[i].code) << i;
        EXPECT_EQ(window.messages[i].status, QByteArray(expected[i].status)) << i;
        EXPECT_EQ(window.messages[i].searchUrl, expected[i].url) << i;
        EXPECT_EQ(window.messages[i].link, expected[i].link) << i;
    }

    // One page after the other, each with its record's Referer (none when the record has none);
    // the empty address is never requested.
    const std::vector<RawHttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/d/1.html");
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Referer"), referer.toUtf8());
    EXPECT_EQ(requests[0].Header("User-Agent"), BrowserUserAgent.toUtf8());
    EXPECT_EQ(requests[1].target, "/d/2.html");
    // Searches the raw request, so a header sent with an empty value would fail here too.
    EXPECT_FALSE(requests[1].raw.contains("Referer:"));
    EXPECT_EQ(requests[2].target, "/d/3.html");
    EXPECT_EQ(requests[3].target, "/sub/d/4.html");
}

TEST_F(DetailLinkThreadTest, ASingleFetchSendsOneCodeOne)
{
    // The server knows no "/D/1.html", so the fetch ends in 404 and status E. No BatchDone follows
    // a single fetch.
    Run(TLMBDetailLinkThread::Kind::Single, {{QStringLiteral("/D/1.html?x=1&amp;y=2"), QString()}});
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].code, TDetailLinkCode::Single);
    // The window's key comes back exactly as given; the request went out decoded.
    EXPECT_EQ(window.messages[0].searchUrl, QStringLiteral("/D/1.html?x=1&amp;y=2"));
    EXPECT_EQ(window.messages[0].status, "E");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/D/1.html?x=1&y=2");
}

// A server that is silent, or that drips its page a header line or a byte at a time, fails the
// fetch: after the inactivity limit, the deadline of the whole exchange or its lowest speed. The
// reason goes to the error log with the address.
TEST_F(DetailLinkThreadTest, SilentOrDrippingServersFailTheFetchWithTheReason)
{
    const QByteArray page = RawHttpServer::Answer(200, DetailHtml(kLink));
    const struct {
        const char* target;
        NetworkFault limits; // the limits of the case (its serving is the server's, above)
    } cases[] = {
        {"/d/silent.html", {"silent", nullptr, THttpCli::TimeoutReason}},
        {"/d/drip-headers.html", {"header lines", nullptr, THttpCli::DeadlineReason(2), 0, 2}},
        {"/d/drip-body.html", {"body bytes", nullptr, THttpCli::LowSpeedReason(1000, 1), 0, 0, 1000}},
    };
    RawHttpServer dripping([&page](const RawHttpRequest& request, RawHttpConnection& c) {
        if (request.target == "/d/silent.html")
            c.WaitForPeerClose();
        else
            DripFeed(c, page, request.target == "/d/drip-body.html");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The recorder is shared by the three cases, so without this the count of one would fail
        // from the second case on.
        window.messages.clear();
        const AnswerLimitForCase limits(c.limits);
        // Run cannot be used here, as it gives the worker the fixture's server, which answers the
        // dripping addresses with 404.
        auto* thread =
            new TLMBDetailLinkThread(TLMBDetailLinkThread::Kind::Single, {{QString::fromLatin1(c.target), QString()}},
                                     dripping.Url(QStringLiteral("/")).chopped(1));
        thread->SetMainHandle(window.Handle());
        thread->Start();
        ASSERT_TRUE(ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60)));
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].status, "E");
        bool logged = false;
        QDir dir(LogBaseFolder() + QStringLiteral("/Log"));
        for (const QFileInfo& day : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& file : QDir(day.filePath()).entryInfoList(QDir::Files)) {
                QFile f(file.filePath());
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                // All cases write to the same log folder, so address and reason must stand in one
                // line to count.
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (line.contains(c.target) && line.contains(c.limits.logLine.toUtf8()))
                        logged = true;
            }
        EXPECT_TRUE(logged);
    }
}

TEST_F(DetailLinkThreadTest, ACancelledBatchFetchesNothingMoreButStillEnds)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The window gives up the batch while its first result is being handled.
    window.onMessage = [cancel](const Received&) { *cancel = true; };
    Run(TLMBDetailLinkThread::Kind::Batch,
        {{QStringLiteral("/d/1.html"), QString()}, {QStringLiteral("/d/2.html"), QString()}}, cancel);
    // The second page gives no message of its own, not even a failure; BatchDone still comes, so
    // the window can tell that the batch is over.
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[0].code, TDetailLinkCode::Batch);
    EXPECT_EQ(window.messages[1].code, TDetailLinkCode::BatchDone);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(DetailLinkThreadTest, AGoneWindowStopsTheBatch)
{
    HWND gone = 0;
    {
        // Destroyed at the end of this block, which unregisters the handle and leaves gone with a
        // value that no longer belongs to a window.
        DetailRecorder closed;
        gone = closed.Handle();
    }
    auto* thread = new TLMBDetailLinkThread(TLMBDetailLinkThread::Kind::Batch,
                                            {{QStringLiteral("/d/1.html"), QString()}}, server.Url().chopped(1));
    thread->SetMainHandle(gone);
    thread->Start();
    ASSERT_TRUE(ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60)));
    // Not even the first page is asked for, so the worker has to notice the missing window before
    // its first request.
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
