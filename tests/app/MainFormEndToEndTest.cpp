// The window with its real search threads against a local server playing the search API and the
// resource site: a search fills the list, and a next-pages pass appends the tiles of its pages.
#include "MainFormFixture.h"

#include "platform/TThread.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

QByteArray SearchAnswer(int n)
{
    QByteArray json = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            json += ',';
        json += QStringLiteral("{\"DIT_NAME\":\"第%1集.avi\",\"DIT_SIZE\":%2,\"DIT_ED2K\":\"ed2k://|file|e%1.avi|%2|"
                               "0123456789ABCDEF0123456789ABCDEF|/\"}")
                    .arg(i)
                    .arg(1048576 * (i + 1))
                    .toUtf8();
    }
    return json + "]";
}

QByteArray ResultPage(const QByteArray& target)
{
    const QByteArray page = target.mid(target.lastIndexOf('=') + 1);
    return "<html><body><table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
           "cellpadding=\"0\" cellspacing=\"0\"><tr>"
           "<td><a href=\"/d/"
           + page + "a.html\">Page " + page + " song.mp3</a><br>文件大小：1.50 MB</td>"
           "<td><a href=\"/d/"
           + page + "b.html\">Page " + page + " setup.rar</a><br>文件大小：20 KB</td>"
           "</tr></table></body></html>";
}

class EndToEndTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        saved_ = {StatisticsUrl, SearchApiUrl, SiteRootUrl, SiteSearchUrl};
        StatisticsUrl = server.Url(QStringLiteral("/Tongji"));
        SearchApiUrl = server.Url(QStringLiteral("/QuillfenSearch"));
        SiteRootUrl = server.Url(QStringLiteral("/")).chopped(1);
        SiteSearchUrl = SiteRootUrl + QStringLiteral("/s.php?w=");
        form->SetSearchThreadStarter(DefaultSearchThreadStarter());
    }
    void TearDown() override
    {
        // Threads still under way find the window gone and end.
        form.reset();
        EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
        StatisticsUrl = saved_[0];
        SearchApiUrl = saved_[1];
        SiteRootUrl = saved_[2];
        SiteSearchUrl = saved_[3];
        MainFormTest::TearDown();
    }

    RawHttpServer server{[](const RawHttpRequest& request, RawHttpConnection& connection) {
        if (request.target.startsWith("/QuillfenSearch"))
            connection.Send(RawHttpServer::Answer(200, SearchAnswer(30)));
        else if (request.target.startsWith("/s.php"))
            connection.Send(RawHttpServer::Answer(200, ResultPage(request.target)));
        else
            connection.Send(RawHttpServer::Answer(200, "OK"));
    }};

private:
    std::vector<QString> saved_;
};

} // namespace

TEST_F(EndToEndTest, ASearchFillsTheListAndANextPagesPassAppendsItsPages)
{
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("第 集"));
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Return);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return form->RPartList().size() == 30 && Find("SearchButtonPanel")->isEnabled();
    }));
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到30个资源"));
    EXPECT_EQ(Tile(29)->RCaption(), QStringLiteral("第29集.avi"));
    EXPECT_EQ(Tile(29)->RFileType(), TRFileType::RFTVideo);
    EXPECT_EQ(InList(Tile(29)), QPoint(314, 10 + 65 * 14));
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();

    // As if the site knew of ten more results than the first answer brought.
    SearchTotalCount = 40;
    SearchMaxPage = 4;
    QScrollBar* bar = List()->verticalScrollBar();
    while (questions.isEmpty() && bar->value() < bar->maximum()) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, List()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(List()->viewport(), &wheel);
    }
    ASSERT_EQ(questions.size(), 1);
    // Pages 2 to 5, two results each.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !NextPageBusy && form->RPartList().size() == 38; }))
        << form->RPartList().size() << " " << infos.join(QLatin1Char('|')).toStdString() << " "
        << [&] {
               std::string t;
               for (const RawHttpRequest& r : server.Requests())
                   t += r.target.toStdString() + " ";
               return t;
           }();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Find("SearchButtonPanel")->isEnabled(); }));
    EXPECT_EQ(Tile(30)->RCaption(), QStringLiteral("Page 2 song.mp3"));
    EXPECT_EQ(Tile(30)->RSearchUrl(), QStringLiteral("/d/2a.html"));
    EXPECT_EQ(Tile(30)->EMuleAddr(), QString());
    EXPECT_EQ(Tile(37)->RCaption(), QStringLiteral("Page 5 setup.rar"));
    EXPECT_EQ(InList(Tile(37)), QPoint(314, 10 + 65 * 18));
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到30个资源")) << "first pass only";
    int pages = 0;
    for (const RawHttpRequest& r : server.Requests())
        pages += r.target.startsWith("/s.php?w=%E7%AC%AC+%E9%9B%86&order=0&page=");
    EXPECT_EQ(pages, 4);
}
