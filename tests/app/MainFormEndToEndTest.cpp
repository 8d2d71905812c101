// The window with its real search threads against a local server playing the search API and the
// resource site: a search fills the list, and a next-pages pass appends the tiles of its pages.
#include "RealSearchFixture.h"

#include "results/Panel.h"
#include "results/SkinPixmap.h"
#include "support/TestHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the local server's answers while it is closed, until the test opens it.
class Gate {
public:
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Pass(const RawHttpConnection& connection)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!open_ && !connection.Stopping())
            changed_.wait_for(lock, std::chrono::milliseconds(50));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

QByteArray ResultPage(const QByteArray& target)
{
    const QByteArray page = target.mid(target.lastIndexOf('=') + 1);
    return "<html><body><table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
           "cellpadding=\"0\" cellspacing=\"0\"><tr>"
           "<td><a href=\"/d/"
           + page + "a.html\">Page " + page
           + " song.mp3</a><br>文件大小：1.50 MB</td>"
             "<td><a href=\"/d/"
           + page + "b.html\">Page " + page
           + " setup.rar</a><br>文件大小：20 KB</td>"
             "</tr></table></body></html>";
}

class EndToEndTest : public RealSearchTest {
protected:
    void TearDown() override
    {
        user.stop();
        apiGate.Open();
        siteGate.Open();
        RealSearchTest::TearDown();
    }
    QString ServerUrl(const QString& path) const override { return server.Url(path); }

    int ApiRequests() { return RequestsTo(server, "/QuillfenSearch"); }
    int SiteRequests() { return RequestsTo(server, "/s.php"); }
    std::size_t Tiles() const { return form->RPartList().size(); }
    bool ButtonUsable() const { return SearchButtonSearches(); }

    // What the user does while the window is busy: run on every pass of the event loop, also
    // the passes the window makes while it turns a batch into tiles.
    void WhileRunning(std::function<void()> action)
    {
        userAction_ = std::move(action);
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (inUserAction_)
                return;
            inUserAction_ = true;
            userAction_();
            inUserAction_ = false;
        });
        user.start();
    }

    std::atomic<int> answerSize{30};
    Gate apiGate;
    Gate siteGate;
    QTimer user;
    RawHttpServer server{[this](const RawHttpRequest& request, RawHttpConnection& connection) {
        if (request.target.startsWith("/QuillfenSearch")) {
            apiGate.Pass(connection);
            connection.Send(RawHttpServer::Answer(200, NumberedSearchAnswer(answerSize)));
        } else if (request.target.startsWith("/s.php")) {
            siteGate.Pass(connection);
            connection.Send(RawHttpServer::Answer(200, ResultPage(request.target)));
        } else {
            connection.Send(RawHttpServer::Answer(200, "OK"));
        }
    }};

private:
    std::function<void()> userAction_;
    bool inUserAction_ = false;
};

} // namespace

TEST_F(EndToEndTest, ASearchFillsTheListAndANextPagesPassAppendsItsPages)
{
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("第 集"));
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Return);
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return form->RPartList().size() == 30 && Find("SearchButtonPanel")->isEnabled(); }));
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
        << form->RPartList().size() << " " << infos.join(QLatin1Char('|')).toStdString() << " " << [&] {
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

// Enter and the wheel while a search waits on the search API and while its 300 results are
// turned into tiles start nothing (the search button is the stop control meanwhile): one search,
// the tiles in the order of the answer, every record still there. (A question at the "bottom" of the half-made list
// used to start a second pass, whose end re-armed the button; Enter then freed the records the
// batch was still reading.)
TEST_F(EndToEndTest, EnterClicksAndTheWheelDuringAPassAndItsBatchStartNothing)
{
    constexpr int kResults = 300;
    answerSize = kResults;
    apiGate.Close();
    SearchFor(QStringLiteral("第 集"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return ApiRequests() == 1; }));
    EXPECT_FALSE(ButtonUsable());
    for (int i = 0; i < 3; ++i)
        PressEnter();

    int rounds = 0;
    bool usableDuringBatch = false;
    WhileRunning([&] {
        if (Tiles() == 0 || Tiles() >= std::size_t(kResults) || rounds == 20)
            return;
        ++rounds;
        WheelDownOverList();
        // Whatever the wheel started ends first, as if the user waited for it.
        ProcessEventsUntil([] { return !NextPageBusy; });
        usableDuringBatch = usableDuringBatch || ButtonUsable();
        PressEnter();
    });
    apiGate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Tiles() >= std::size_t(kResults) && ButtonUsable(); },
                                   std::chrono::seconds(120)));
    user.stop();

    EXPECT_GT(rounds, 0) << "the user acted while the tiles were made";
    EXPECT_FALSE(usableDuringBatch);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ApiRequests(), 1);
    EXPECT_EQ(SiteRequests(), 0);
    ASSERT_EQ(Tiles(), std::size_t(kResults));
    EXPECT_EQ(SearchResultList->Count(), std::size_t(kResults));
    for (int i = 0; i < kResults; ++i) {
        ASSERT_EQ(Tile(i)->RCaption(), QStringLiteral("第%1集.avi").arg(i)) << i;
        ASSERT_EQ(Tile(i)->RData()->Caption, Tile(i)->RCaption()) << i;
    }

    // Once the list is made, Enter searches again.
    PressEnter();
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return ApiRequests() == 2 && Tiles() == std::size_t(kResults) && ButtonUsable(); }));
}

// The wheel while the tiles are made asks nothing: no further pages are offered from a list that
// is still growing.
TEST_F(EndToEndTest, TheWheelDuringABatchAsksNothingAndTheNewListShowsFromItsTop)
{
    constexpr int kResults = 300;
    answerSize = kResults;
    answerYes = false;
    apiGate.Close();
    SearchFor(QStringLiteral("第 集"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return ApiRequests() == 1; }));
    int notches = 0;
    WhileRunning([&] {
        if (Tiles() == 0 || Tiles() >= std::size_t(kResults) || notches == 12)
            return;
        ++notches;
        WheelDownOverList();
    });
    apiGate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Tiles() >= std::size_t(kResults) && ButtonUsable(); },
                                   std::chrono::seconds(120)));
    user.stop();

    EXPECT_GT(notches, 0);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(SiteRequests(), 0);
    EXPECT_EQ(Tiles(), std::size_t(kResults));
    QScrollBar* bar = List()->verticalScrollBar();
    // The list is hidden while its tiles are made, and shows laid out from its top.
    EXPECT_EQ(bar->value(), 0);
    // The finished list holds every result: the bottom offers nothing.
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i)
        WheelDownOverList();
    WheelDownOverList();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(questions.isEmpty());
}

// From a finished list that shows fewer results than the site reports, the bottom asks once; No
// is not asked again at the same bottom. Yes starts one next-pages pass, during which the search
// button is its stop control, Enter starts nothing and the bottom asks nothing; its pages are appended below the list,
// which stays where it was.
TEST_F(EndToEndTest, FurtherPagesAreOfferedOnceFromAFinishedListAndTheirPassHoldsTheSearch)
{
    answerSize = 40;
    SearchFor(QStringLiteral("第 集"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Tiles() == 40 && ButtonUsable(); }));
    // As if the site knew of twenty more results than the first answer brought.
    SearchTotalCount = 60;
    SearchMaxPage = 6;
    QScrollBar* bar = List()->verticalScrollBar();
    answerYes = false;
    for (int i = 0; i < 100 && questions.isEmpty(); ++i)
        WheelDownOverList();
    ASSERT_EQ(questions.size(), 1);
    for (int i = 0; i < 5; ++i)
        WheelDownOverList();
    EXPECT_EQ(questions.size(), 1) << "No is not asked again at the same bottom";

    // Away from the bottom and back: asked again.
    siteGate.Close();
    answerYes = true;
    WheelAt(InWindow(List(), List()->rect().center()), QPoint(0, 120));
    WheelDownOverList();
    ASSERT_EQ(questions.size(), 2);
    const int readingAt = bar->value();
    ASSERT_TRUE(ProcessEventsUntil([&] { return SiteRequests() == 1; }));
    EXPECT_TRUE(NextPageBusy);
    EXPECT_FALSE(ButtonUsable());
    PressEnter();
    WheelDownOverList();
    EXPECT_EQ(ApiRequests(), 1);
    EXPECT_EQ(questions.size(), 2);

    // Pages 2 to 7, two results each.
    siteGate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !NextPageBusy && ButtonUsable(); }));
    ASSERT_EQ(Tiles(), 52u);
    EXPECT_EQ(Tile(40)->RCaption(), QStringLiteral("Page 2 song.mp3"));
    EXPECT_EQ(Tile(51)->RCaption(), QStringLiteral("Page 7 setup.rar"));
    EXPECT_EQ(bar->value(), readingAt) << "the list does not jump to the top";
    EXPECT_EQ(ApiRequests(), 1);

    PressEnter();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ApiRequests() == 2 && Tiles() == 40 && ButtonUsable(); }));
}

// The category buttons work while further pages are fetched; the pages' tiles show when they
// arrive, whatever their kind, as a batch under a filter does.
TEST_F(EndToEndTest, TheFilterButtonsWorkDuringANextPagesPass)
{
    answerSize = 40;
    SearchFor(QStringLiteral("第 集"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Tiles() == 40 && ButtonUsable(); }));
    SearchTotalCount = 60;
    SearchMaxPage = 6;
    siteGate.Close();
    for (int i = 0; i < 100 && questions.isEmpty(); ++i)
        WheelDownOverList();
    ASSERT_EQ(questions.size(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return SiteRequests() == 1; }));
    ASSERT_TRUE(NextPageBusy);

    const auto music = LoadResBitmap(QStringLiteral("1psd_03_07_2")).cacheKey();
    ClickAt(CentreOf("Image3"));
    EXPECT_EQ(Find<TImage>("Image3")->Picture().cacheKey(), music);
    for (std::size_t i = 0; i < 40; ++i)
        ASSERT_FALSE(ListShows(Tile(i))) << Tile(i)->RCaption().toStdString() << " is no music";

    siteGate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !NextPageBusy && ButtonUsable(); }));
    ASSERT_EQ(Tiles(), 52u);
    for (std::size_t i = 0; i < 52; ++i)
        EXPECT_EQ(ListShows(Tile(i)), i >= 40) << Tile(i)->RCaption().toStdString();
    EXPECT_EQ(Find<TImage>("Image3")->Picture().cacheKey(), music);
}
