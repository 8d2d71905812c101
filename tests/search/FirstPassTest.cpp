// The first pass of a search against local servers: the statistics ping, the search API request,
// the messages and the paging state it leaves, and its failures.
#include "SearchPassFixture.h"
#include "support/NetworkFaults.h"
#include "support/RawHttpServer.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "util/Obscure.h"

#include <functional>

namespace {

// A search API answer of count elements.
QByteArray ApiAnswer(int count)
{
    // Element i is i MiB large and its link repeats that size, so a record can be traced to its
    // place: the third has 3145728 bytes. A count of 0 gives "[]".
    QByteArray json = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            json += ",";
        // The ll makes the product 64 bits wide; as int it would overflow from i = 2048 on.
        json += "{\"DIT_NAME\":\"资源" + QByteArray::number(i) + ".avi\",\"DIT_SIZE\":"
                + QByteArray::number(1048576ll * i) + ",\"DIT_ED2K\":\"ed2k://|file|r" + QByteArray::number(i) + ".avi|"
                + QByteArray::number(1048576ll * i) + "|0123456789ABCDEF0123456789ABCDEF|/\"}";
    }
    return json + "]";
}

using ApiBehaviour = std::function<void(RawHttpConnection&)>;

ApiBehaviour Answers(int status, const QByteArray& body)
{
    // Captures copies of status and body, since the behaviour is called after this function has
    // returned.
    return [=](RawHttpConnection& c) { c.Send(RawHttpServer::Answer(status, body)); };
}

// Each call of Run makes one whole first pass. The worker takes its addresses from global
// variables and leaves the paging state and SearchResultList in others, so a test that loops over
// cases calls NextCase before each Run.
class FirstPass : public SearchPassFixture {
protected:
    // Serves "/Tongji" (200, unless stats is false) and "/QuillfenSearch" with api, then runs one
    // first pass with keyWords (text; the thread gets it in the code page, as from the window).
    void Run(const ApiBehaviour& api, const QString& keyWords = QStringLiteral("中文 abc"), bool stats = true)
    {
        // Replacing server_ destroys the server of the previous Run, so Requests returns the last
        // pass alone.
        server_ = std::make_unique<RawHttpServer>([api](const RawHttpRequest& request, RawHttpConnection& c) {
            if (request.target == "/QuillfenSearch" || request.target == "/loop") // "/loop": a redirect's target
                api(c);
            else
                c.Send(RawHttpServer::Answer(200, "OK"));
        });
        // Both addresses must be set before Start, as the worker takes them from these globals.
        // With stats false the ping goes to closed_ while the search still reaches the server.
        StatisticsUrl = stats ? server_->Url(QStringLiteral("/Tongji")) : closed_.Url(QStringLiteral("/Tongji"));
        SearchApiUrl = server_->Url(QStringLiteral("/QuillfenSearch"));
        auto* thread = new TLMBExtractPageThread;
        thread->SetKeyWords(ToAnsi(keyWords));
        thread->SetMainHandle(window_.Handle());
        thread->Start();
        ASSERT_TRUE(WaitForSearchThreads());
    }

    std::vector<RawHttpRequest> Requests() { return server_->Requests(); }

    ClosedPort closed_;
    std::unique_ptr<RawHttpServer> server_;
};

} // namespace

TEST_F(FirstPass, SevenResultsGiveOneBatchAndThePagingState)
{
    Run(Answers(200, ApiAnswer(7)));
    // The first number of each line is the message code, the second its value: code 2 sets the
    // progress maximum and code 0 brings a batch of records.
    EXPECT_EQ(window_.Summary(), QStringList({"2 7", "0 7"}));
    EXPECT_EQ(SearchTotalCount, 7);
    // A page is ten results, so 7 make one page.
    EXPECT_EQ(SearchMaxPage, 1);
    EXPECT_EQ(SearchCurPage, 1);
    EXPECT_EQ(SearchPassCount, 0);
    EXPECT_TRUE(LogLines().isEmpty());

    const ReceivedMessage& batch = window_.Messages().at(1);
    const TSearchObj& third = batch.Records.at(2);
    EXPECT_EQ(third.KeyWords, QStringLiteral("中文 abc"));
    EXPECT_EQ(third.Caption, QStringLiteral("资源3.avi"));
    // 3145728 / 1048576 = 3.00; the trailing space is part of the text.
    EXPECT_EQ(third.Size, QStringLiteral("文件大小：3.00 MB "));
    EXPECT_EQ(third.eMuleAddr, QStringLiteral("ed2k://|file|r3.avi|3145728|0123456789ABCDEF0123456789ABCDEF|/"));
    // The list owns the very records the batch carried, in the same order.
    TSearchObjList::Locked owned(*SearchResultList);
    // Compares pointers, not contents: copies of equal records would fail.
    EXPECT_EQ(*owned, batch.Pointers);
}

TEST_F(FirstPass, ProgressMaximumFollowsThePageCount)
{
    // The page count is the results divided by ten, rounded up: 11 give 2 and 101 give 11. Up to
    // ten pages the progress maximum is the result count; above that it stays at 100, the results
    // of ten pages. The batch still carries all 101 or 150 records in one message.
    struct Case {
        int results;
        QStringList messages;
        int maxPage;
    } cases[] = {
        {1, {"2 1", "0 1"}, 1},        {10, {"2 10", "0 10"}, 1},     {11, {"2 11", "0 11"}, 2},
        {100, {"2 100", "0 100"}, 10}, // 100 from the count: ten pages are not more than ten
        {101, {"2 100", "0 101"}, 11}, {150, {"2 100", "0 150"}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        NextCase();
        Run(Answers(200, ApiAnswer(c.results)));
        EXPECT_EQ(window_.Summary(), c.messages);
        EXPECT_EQ(SearchTotalCount, c.results);
        EXPECT_EQ(SearchMaxPage, c.maxPage);
        EXPECT_EQ(SearchResultList->Count(), static_cast<size_t>(c.results));
    }
}

TEST_F(FirstPass, RequestsCarryTheObscuredFieldsAndAgents)
{
    Run(Answers(200, ApiAnswer(1)), QStringLiteral("中文 abc+/"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    const RawHttpRequest& ping = requests[0];
    EXPECT_EQ(ping.method, "POST");
    EXPECT_EQ(ping.target, "/Tongji");
    EXPECT_EQ(ping.Header("User-Agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(ping.body, "AppName=" + ObscureText(QStringLiteral("Quillfen")).toLatin1()
                             + "&TongjiType=" + ObscureText(QStringLiteral("1")).toLatin1());

    const RawHttpRequest& search = requests[1];
    EXPECT_EQ(search.method, "POST");
    EXPECT_EQ(search.target, "/QuillfenSearch");
    EXPECT_EQ(search.Header("User-Agent"), BrowserUserAgent.toLatin1());
    EXPECT_EQ(search.Header("Content-Type"), "application/x-www-form-urlencoded");
    const QByteArray prefix = "GetType=" + ObscureText(QStringLiteral("1")).toLatin1() + "&Value1=";
    ASSERT_TRUE(search.body.startsWith(prefix)) << search.body.constData();
    const QByteArray value = search.body.mid(prefix.size());
    // Only percent-encoded characters besides Base64's letters and digits.
    EXPECT_FALSE(value.contains('+') || value.contains('/') || value.contains('='));
    // Undoes the worker's steps in reverse order: percent-encoding, swapped ends, Base64. The
    // bytes left are the keywords in the code page, as SetKeyWords got them.
    const QString obscured = QString::fromLatin1(QByteArray::fromPercentEncoding(value));
    EXPECT_EQ(QByteArray::fromBase64(SwapObscuredEnds(obscured).toLatin1()), ToAnsi(QStringLiteral("中文 abc+/")));
}

TEST_F(FirstPass, LongKeywordsKeepTheirLineBreaksEncoded)
{
    // 6 characters 12 times make 72, enough for the Base64 text to run over more than one line;
    // its CR LF must arrive as %0D%0A.
    const QString keyWords = QStringLiteral("很长的关键字").repeated(12);
    Run(Answers(200, ApiAnswer(1)), keyWords);
    const QByteArray body = Requests().at(1).body;
    EXPECT_TRUE(body.contains("%0D%0A"));
    // 8 is the length of "&Value1=".
    const QByteArray value = body.mid(body.indexOf("&Value1=") + 8);
    const QString obscured = QString::fromLatin1(QByteArray::fromPercentEncoding(value));
    // fromBase64 skips characters outside its alphabet, so the line breaks need no removing.
    EXPECT_EQ(QByteArray::fromBase64(SwapObscuredEnds(obscured).toLatin1()), ToAnsi(keyWords));
}

// Every way the first pass can end without results, and what the window and the log get.
TEST_F(FirstPass, FailuresAndEmptyAnswers)
{
    // Code 3 stands for an answer that could not be had or read, code 4 for valid JSON without
    // results: an empty array, an object or null. The 500 case carries a valid array, which shows
    // that the status decides before the body does. A failed ping changes nothing and is not
    // logged.
    struct Case {
        const char* name;
        ApiBehaviour api;
        bool stats;
        QStringList messages;
        QString logLine; // empty: no log line
    } cases[] = {
        {"statistics endpoint down", Answers(200, ApiAnswer(3)), false, {"2 3", "0 3"}, {}},
        {"status 500", Answers(500, "[{\"DIT_NAME\":\"x\"}]"), true, {"3"}, QStringLiteral("HTTP error 500")},
        {"status 404", Answers(404, "Not here"), true, {"3"}, QStringLiteral("HTTP error 404")},
        {"HTML with status 200",
         Answers(200, "<html><body>维护中</body></html>"),
         true,
         {"3"},
         QStringLiteral("syntax error")},
        {"empty answer", Answers(200, ""), true, {"3"}, QStringLiteral("not JSON: [json.exception.parse_error")},
        {"cut-off array", Answers(200, ApiAnswer(3).chopped(1)), true, {"3"}, QStringLiteral("parse error")},
        {"JSON object", Answers(200, "{\"DIT_NAME\":\"x\"}"), true, {"4"}, {}},
        {"empty array", Answers(200, "[]"), true, {"4"}, {}},
        {"JSON null", Answers(200, "null"), true, {"4"}, {}},
        {"silent server", [](RawHttpConnection& c) { c.WaitForPeerClose(); }, true, {"3"}, THttpCli::TimeoutReason},
        {"connection closed without answer",
         [](RawHttpConnection&) {},
         true,
         {"3"},
         QStringLiteral("Empty reply from server")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Run(c.api, QStringLiteral("abc"), c.stats);
        EXPECT_EQ(window_.Summary(), c.messages);
        const QStringList log = LogLines();
        // The last message decides what to check: code 3 needs exactly one log line and an empty
        // list, every other ending an empty log.
        if (c.messages.last() == QLatin1String("3")) {
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.first().contains(c.logLine)) << log.first().toStdString();
            EXPECT_EQ(SearchResultList->Count(), 0u);
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        }
        // Code 4 also has to leave the totals at 0, so no pages are left to ask for.
        if (c.messages.last() == QLatin1String("4")) {
            EXPECT_EQ(SearchTotalCount, 0);
            EXPECT_EQ(SearchMaxPage, 0);
            EXPECT_EQ(SearchResultList->Count(), 0u);
        }
        // The search request was sent in every case, also after a failed ping.
        const auto requests = Requests();
        ASSERT_FALSE(requests.empty());
        // Looks at the last request, as the server's list holds no ping when that went to the
        // closed port.
        EXPECT_EQ(requests.back().target, "/QuillfenSearch");
    }
}

// A server that fails in the middle of the exchange ends the pass with code 3 and one log line;
// one that is only slow still gives the results.
TEST_F(FirstPass, NetworkFaultsEndWithCode3AndALogLine)
{
    for (const NetworkFault& fault : NetworkFaults()) {
        SCOPED_TRACE(fault.name);
        NextCase();
        const AnswerLimitForCase limit(fault);
        Run([&fault](RawHttpConnection& c) { fault.serve(c, RawHttpServer::Answer(200, ApiAnswer(7))); });
        const QStringList log = LogLines();
        // An empty logLine marks a fault that only slows the answer, so the pass must succeed.
        if (fault.logLine.isEmpty()) {
            EXPECT_EQ(window_.Summary(), QStringList({"2 7", "0 7"}));
            EXPECT_EQ(SearchResultList->Count(), 7u);
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(window_.Summary(), QStringList{"3"});
            EXPECT_EQ(SearchResultList->Count(), 0u);
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.first().contains(fault.logLine)) << log.first().toStdString();
        }
    }
}

// An answer of more elements than any real search keeps the first 20000 as records, in order,
// with one log line; the whole answer is still read as JSON, so a damaged end still fails.
TEST_F(FirstPass, AnswersBeyondTheRecordCapKeepTheFirstRecords)
{
    auto empties = [](int count) {
        // Takes the brackets off a one-element answer, puts "[" back and appends empty objects up
        // to count. The closing "]" is left to the caller, so that the last case can omit it. Only
        // the first element has a name, and "{}" still counts as a record.
        QByteArray json = "[" + ApiAnswer(1).mid(1).chopped(1);
        for (int i = 1; i < count; ++i)
            json += ",{}";
        return json;
    };
    // 20000 elements give no log line, 20001 drop 1 and 300000 drop 280000. The kept 20000 make
    // 2000 pages, far more than ten, so the progress maximum is 100.
    struct Case {
        const char* name;
        QByteArray answer;
        QStringList messages;
        size_t records;
        QString logLine;
    } cases[] = {
        {"just below the cap", empties(20000) + "]", {"2 100", "0 20000"}, 20000, {}},
        {"one beyond the cap", empties(20001) + "]", {"2 100", "0 20000"}, 20000, "the 1 beyond 20000 are dropped"},
        {"far beyond the cap",
         empties(300000) + "]",
         {"2 100", "0 20000"},
         20000,
         "the 280000 beyond 20000 are dropped"},
        {"beyond the cap, then cut off", empties(30000), {"3"}, 0, "JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Run(Answers(200, c.answer));
        EXPECT_EQ(window_.Summary(), c.messages);
        EXPECT_EQ(SearchResultList->Count(), c.records);
        // The cut-off case leaves the list empty, so reading record 0 there would be out of range.
        if (c.records > 0) {
            // The total counts the records kept, not the elements of the answer.
            EXPECT_EQ(SearchTotalCount, qint32(c.records));
            TSearchObjList::Locked records(*SearchResultList);
            EXPECT_EQ((*records)[0]->Caption, QStringLiteral("资源1.avi"));
        }
        const QStringList log = LogLines();
        if (c.logLine.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log.first().contains(c.logLine)) << log.first().toStdString();
        }
    }
}
