// The next-pages pass against a local resource site: which pages it asks for, how, the messages
// and the paging state it leaves, and its failures.
#include "SearchPassFixture.h"
#include "support/NetworkFaults.h"
#include "support/RawHttpServer.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"

#include <QRegularExpression>

#include <functional>
#include <set>

namespace {

// Tables of a result page are recognized by the source of their opening tag, so this text must
// stay exactly as it is; with another style the pages would give no records.
const QByteArray kResultTable = "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
                                "cellpadding=\"0\" cellspacing=\"0\">";

// A result page of the site: two results, named after the page.
QByteArray ResultPage(int page)
{
    QByteArray html = "<html><head><meta charset=\"utf-8\"><title>搜索</title></head><body>\n" + kResultTable;
    for (int i = 1; i <= 2; ++i) {
        // Page 15 gives 15-1 and 15-2, so a caption alone tells a record's page and its place on
        // it.
        const QByteArray id = QByteArray::number(page) + "-" + QByteArray::number(i);
        html += "<tr><td><a href=\"/detail/" + id + ".html\">资源 " + id + "</a><br>文件大小：1,024.00 KB</td></tr>";
    }
    return html + "</table></body></html>";
}

// The page number at the end of the target: "/s.php?w=abc&order=0&page=12" gives 12. A target of
// another form, such as the one a redirect leads to, gives -1.
int PageOf(const RawHttpRequest& request)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("&order=0&page=(\\d+)$")).match(QString::fromLatin1(request.target));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// How the site answers page n.
using SiteBehaviour = std::function<void(int page, RawHttpConnection&)>;

void ServePage(int page, RawHttpConnection& c)
{
    c.Send(RawHttpServer::Answer(200, ResultPage(page)));
}

// The globals a pass starts from. The results left are total less ten per page up to curPage:
// {145, 15, 13, 1} leaves 145 - 130 = 15.
struct Paging {
    qint32 total, maxPage, curPage, passCount;
};

class NextPages : public SearchPassFixture {
protected:
    // Sets the paging state as a finished pass left it, marks the pass busy as the window does,
    // and runs one next-pages pass against a site that answers with site.
    void Run(const Paging& paging, const SiteBehaviour& site = ServePage,
             const QString& keyWords = QStringLiteral("abc"))
    {
        server_ = std::make_unique<RawHttpServer>(
            [site](const RawHttpRequest& request, RawHttpConnection& c) { site(PageOf(request), c); });
        SiteRootUrl = server_->Url(QString());
        SiteSearchUrl = SiteRootUrl + QStringLiteral("/s.php?w=");
        SearchTotalCount = paging.total;
        SearchMaxPage = paging.maxPage;
        SearchCurPage = paging.curPage;
        SearchPassCount = paging.passCount;
        NextPageBusy = true;
        auto* thread = new TLMBSearchThread;
        thread->SetKeyWords(ToAnsi(keyWords));
        thread->SetMainHandle(window_.Handle());
        thread->Start();
        ASSERT_TRUE(WaitForSearchThreads());
    }

    std::vector<int> PagesRequested()
    {
        // One entry per request in the server's order, so a page skipped or asked for twice shows
        // in a comparison.
        std::vector<int> pages;
        for (const RawHttpRequest& request : server_->Requests())
            pages.push_back(PageOf(request));
        return pages;
    }

    std::unique_ptr<RawHttpServer> server_;
};

std::vector<int> Range(int first, int last)
{
    std::vector<int> pages;
    for (int n = first; n <= last; ++n)
        pages.push_back(n);
    return pages;
}

// The messages of a pass whose pages each give two records: code 2 with the number of results
// announced, "0 2" for each page, then the closing code. PassMessages("45", 5) gives "2 45", five
// times "0 2", and "1".
QStringList PassMessages(const QString& progress, int pages, const QString& last = QStringLiteral("1"))
{
    QStringList lines{QStringLiteral("2 ") + progress};
    for (int i = 0; i < pages; ++i)
        lines << QStringLiteral("0 2");
    return lines << last;
}

} // namespace

TEST_F(NextPages, PageCountAndProgressFollowThePagingState)
{
    // With more than 100 results left, a pass announces 100 and asks for ten pages; otherwise it
    // asks for the results left divided by ten, plus one. So 145 - 100 = 45 gives 4 + 1 = 5 pages,
    // 120 - 100 = 20 gives 2 + 1 = 3, and 150 - 10 = 140 is held to ten pages, 2 to 11.
    struct Case {
        const char* name;
        Paging paging;
        QStringList messages;
        std::vector<int> pages;
    } cases[] = {
        {"more than a pass left", {250, 25, 10, 1}, PassMessages("100", 10), Range(11, 20)},
        {"45 results left", {145, 15, 10, 1}, PassMessages("45", 5), Range(11, 15)},
        {"20 left: one page beyond the last", {120, 12, 10, 1}, PassMessages("20", 3), Range(11, 13)},
        {"right after the search API pass", {150, 15, 1, 0}, PassMessages("100", 10), Range(2, 11)},
        // 100 left: eleven pages, one more than the whole pages left, as in every pass that ends.
        {"exactly ten pages left", {200, 20, 10, 1}, PassMessages("100", 11), Range(11, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Run(c.paging);
        EXPECT_EQ(window_.Summary(), c.messages);
        EXPECT_EQ(PagesRequested(), c.pages);
        // The state ends on the last page asked for, even beyond maxPage: page 13 with a maxPage
        // of 12.
        EXPECT_EQ(SearchCurPage, c.pages.back());
        EXPECT_EQ(SearchPassCount, c.paging.passCount + 1);
        EXPECT_EQ(SearchTotalCount, c.paging.total);
        EXPECT_EQ(SearchMaxPage, c.paging.maxPage);
        EXPECT_FALSE(NextPageBusy);
        // Busy until the pass's last message has been handled.
        for (const ReceivedMessage& m : window_.Messages())
            EXPECT_TRUE(m.BusyAtReceipt);
        EXPECT_EQ(SearchResultList->Count(), 2 * c.pages.size());
        EXPECT_TRUE(LogLines().isEmpty());
    }
}

TEST_F(NextPages, PagesAreAskedForWithTheKeywordsInUtf8AndTheSiteAsReferer)
{
    // With curPage at 13 and passCount still 1, the pages 14 and 15 show that the numbering
    // follows curPage and not the count of passes.
    Run({145, 15, 13, 1}, ServePage, QStringLiteral("中文 abc"));
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u); // 145 - 130 = 15 left: pages 14 and 15
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const RawHttpRequest& r = requests[i];
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/s.php?w=%E4%B8%AD%E6%96%87+abc&order=0&page=" + QByteArray::number(14 + int(i)));
        // The header names the site's root for both pages. The Referer of a record, checked below,
        // is something else: the address of the page the record was read from.
        EXPECT_EQ(r.Header("Referer"), server_->Url(QStringLiteral("/")).toLatin1());
        EXPECT_EQ(r.Header("User-Agent"), BrowserUserAgent.toLatin1());
    }

    // Message 0 opens the pass and message 1 brings page 14, so message 2 is the batch of page 15.
    const ReceivedMessage& batch = window_.Messages().at(2);
    ASSERT_EQ(batch.Records.size(), 2u);
    const TSearchObj& second = batch.Records[1];
    EXPECT_EQ(second.KeyWords, QStringLiteral("中文 abc"));
    EXPECT_EQ(second.Caption, QStringLiteral("资源 15-2"));
    EXPECT_EQ(second.SearchUrl, QStringLiteral("/detail/15-2.html"));
    EXPECT_EQ(second.Referer, server_->Url(QStringLiteral("/s.php?w=%E4%B8%AD%E6%96%87+abc&order=0&page=15")));
    EXPECT_EQ(second.Size, QStringLiteral("文件大小：1,024.00 KB"));
    EXPECT_TRUE(second.eMuleAddr.isEmpty());
}

TEST_F(NextPages, FailuresEndThePassAndFreeTheWheel)
{
    // The pass starts at page 11, so two batches with four records are through when page 13 fails.
    const SiteBehaviour failOnPage13 = [](int page, RawHttpConnection& c) {
        if (page == 13)
            c.Send(RawHttpServer::Answer(500, "<html>Internal error</html>"));
        else
            ServePage(page, c);
    };
    // Takes the request and sends nothing, so the exchange ends only when the client's inactivity
    // limit makes it close.
    const SiteBehaviour silentOnPage12 = [](int page, RawHttpConnection& c) {
        if (page == 12)
            c.WaitForPeerClose();
        else
            ServePage(page, c);
    };
    // A page without a table is no failure: the pass goes on with empty batches, "0 0", through
    // its ten pages and completes.
    const SiteBehaviour noTables = [](int, RawHttpConnection& c) {
        c.Send(RawHttpServer::Answer(200, "<html><body>没有结果</body></html>"));
    };
    struct Case {
        const char* name;
        SiteBehaviour site;
        QStringList messages;
        QString logLine;
        int records;
        int curPage;
    } cases[] = {
        {"status 500 on the third page",
         failOnPage13,
         {"2 100", "0 2", "0 2", "3"},
         QStringLiteral("HTTP error 500"),
         4,
         13},
        {"silent site on the second page", silentOnPage12, {"2 100", "0 2", "3"}, THttpCli::TimeoutReason, 2, 12},
        {"pages without a result table",
         noTables,
         {"2 100", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "1"},
         {},
         0,
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Run({250, 25, 10, 1}, c.site);
        EXPECT_EQ(window_.Summary(), c.messages);
        EXPECT_FALSE(NextPageBusy);
        // After a failure curPage names the page that failed, 13 or 12, and not the last page
        // read.
        EXPECT_EQ(SearchCurPage, c.curPage);
        const bool failed = c.messages.last() == QLatin1String("3");
        // Only a completed pass is counted, so after a failure the 1 set by Run remains.
        EXPECT_EQ(SearchPassCount, failed ? 1 : 2);
        // The records of the pages read before the failure stay in the list, in order.
        EXPECT_EQ(SearchResultList->Count(), static_cast<size_t>(c.records));
        const QStringList log = LogLines();
        if (failed) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log.first().contains(c.logLine)) << log.first().toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty());
        }
    }
}

// A site that fails on the second page in the middle of the exchange ends the pass with code 3
// and one log line, and the records of the first page stay; one that is only slow completes.
TEST_F(NextPages, NetworkFaultsKeepTheRecordsAlreadyShown)
{
    for (const NetworkFault& fault : NetworkFaults()) {
        SCOPED_TRACE(fault.name);
        NextCase();
        const AnswerLimitForCase limit(fault);
        // Page -1 is the target of the redirect loop.
        Run({250, 25, 10, 1}, [&fault](int page, RawHttpConnection& c) {
            // The redirect target must fail too, or the client would get a normal answer there and
            // the loop would end.
            if (page == 12 || page == -1)
                fault.serve(c, RawHttpServer::Answer(200, ResultPage(page)));
            else
                ServePage(page, c);
        });
        EXPECT_FALSE(NextPageBusy);
        const QStringList log = LogLines();
        // An empty logLine marks a site that is only slow: its pass must look like an undisturbed
        // one, ten pages with 20 records.
        if (fault.logLine.isEmpty()) {
            EXPECT_EQ(window_.Summary(), PassMessages(QStringLiteral("100"), 10));
            EXPECT_EQ(SearchResultList->Count(), 20u);
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_EQ(window_.Summary(), QStringList({"2 100", "0 2", "3"}));
        EXPECT_EQ(SearchCurPage, 12);
        EXPECT_EQ(SearchPassCount, 1);
        ASSERT_EQ(SearchResultList->Count(), 2u);
        {
            TSearchObjList::Locked records(*SearchResultList);
            EXPECT_EQ((*records)[0]->Caption, QStringLiteral("资源 11-1"));
            EXPECT_EQ((*records)[1]->Caption, QStringLiteral("资源 11-2"));
        }
        ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.first().contains(fault.logLine)) << log.first().toStdString();
    }
}

// Hostile result pages cost the pass records of a bounded size: a cell whose table holds no size
// phrase takes at most 256 characters of raw text as its size (never half a surrogate pair),
// however far away the table's end lies, and a page of more cells than any real one keeps the
// first 2000 with one log line.
TEST_F(NextPages, HostilePagesGiveBoundedRecords)
{
    const QByteArray cell = "<tr><td><a href=/d/%1>资源 %1</a> ";
    // The cell template holds "%1"; each use puts its number in.
    auto page = [&](int count, const QByteArray& before, const QByteArray& tail) {
        QByteArray html = "<html><body>";
        for (int i = 0; i < count; ++i) {
            QByteArray one = cell;
            html += before + one.replace("%1", QByteArray::number(i));
        }
        return html + tail;
    };
    const QByteArray longText = QByteArray(300, 'x');
    struct Case {
        const char* name;
        QByteArray html;
        int records;
        bool dropped;
    } cases[] = {
        {"one table, no size phrase, no end", kResultTable + page(1500, {}, {}), 1500, false},
        {"nested result tables, none ended", page(600, kResultTable, "</td></tr></table>"), 600, false},
        {"cells of long text", kResultTable + page(50, {}, longText + "</table>"), 50, false},
        {"a surrogate pair across the cut", kResultTable + page(1, {}, QByteArray(233, 'y') + "😀😀😀😀" + longText), 1,
         false},
        {"more cells than any real page", kResultTable + page(2500, {}, "</table>"), 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        const QByteArray html = c.html;
        Run({145, 15, 14, 1}, [&html](int, RawHttpConnection& conn) { conn.Send(RawHttpServer::Answer(200, html)); });
        ASSERT_EQ(window_.Summary(), QStringList({"2 5", "0 " + QString::number(c.records), "1"}));
        const QString text = QString::fromUtf8(html);
        const ReceivedMessage& batch = window_.Messages().at(1);
        for (int i = 0; i < c.records; ++i) {
            const TSearchObj& record = batch.Records[size_t(i)];
            ASSERT_EQ(record.Caption, QStringLiteral("资源 %1").arg(i));
            // The raw text runs from the cell's text: the link that starts it.
            const qsizetype start = text.indexOf(QStringLiteral("<a href=/d/%1>").arg(i));
            qsizetype length = std::min<qsizetype>(256, text.size() - start);
            if (length == 256 && text.at(start + 255).isHighSurrogate())
                length = 255;
            ASSERT_EQ(record.Size.toStdString(), text.mid(start, length).toStdString()) << i;
        }
        const QStringList log = LogLines();
        if (c.dropped) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log.first().contains(QStringLiteral("holds more than 2000 results")))
                << log.first().toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        }
    }
}
