// Stopping a search against a server that takes connections and never answers: by the search
// button, which is the stop control while a pass runs, and by Esc in the search field. The window
// shows what had arrived at once, a new search then runs normally, and no worker outlives the
// stop. Real search threads; ThreadSanitizer runs this program too.
#include "RealSearchFixture.h"

#include "platform/TThread.h"
#include "support/TestHelpers.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <atomic>

namespace {

class StopTest : public RealSearchTest {
protected:
    void SetUp() override
    {
        RealSearchTest::SetUp();
        HideUpdatePanel();
    }
    QString ServerUrl(const QString& path) const override { return server.Url(path); }

    // A pass runs, and the server holds its first request without answering.
    void SearchUntilTheServerHoldsIt(const QString& words)
    {
        const int before = static_cast<int>(server.Requests().size());
        SearchFor(words);
        ASSERT_TRUE(ProcessEventsUntil([&] { return static_cast<int>(server.Requests().size()) > before; }));
        ASSERT_TRUE(form->SearchButtonStops());
        EXPECT_TRUE(Find("SearchButtonPanel")->isEnabled()) << "the stop control takes clicks";
    }
    // Results shown: the progress panel gone, the list there, the button a search button again,
    // and no box.
    void ExpectStopped()
    {
        EXPECT_FALSE(form->SearchButtonStops());
        EXPECT_FALSE(Shown(Find("pnl_LoadRPart")));
        EXPECT_TRUE(Shown(List()));
        EXPECT_TRUE(Find("SearchButtonPanel")->isEnabled());
        // The stopped pass's transfers fail at once, its thread reports and ends.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !form->SearchBusy() && TThread::RunningCount() == 0; }));
        EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    }
    void ExpectANewSearchRunsNormally()
    {
        silent = false;
        SearchFor(QStringLiteral("第 集"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return form->RPartList().size() == 5 && !form->SearchBusy(); }));
        EXPECT_FALSE(form->SearchButtonStops());
        EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    }

    std::atomic<int> answerSize{5};
    std::atomic<bool> silent{true};
    // Silent pages of the resource site, also once the search API answers.
    std::atomic<bool> silentSite{true};
    RawHttpServer server{[this](const RawHttpRequest& request, RawHttpConnection& connection) {
        const bool site = request.target.startsWith("/s.php");
        if (site ? silentSite.load() : silent.load()) {
            connection.WaitForPeerClose();
            return;
        }
        if (request.target.startsWith("/QuillfenSearch"))
            connection.Send(RawHttpServer::Answer(200, NumberedSearchAnswer(answerSize)));
        else
            connection.Send(RawHttpServer::Answer(200, "OK"));
    }};
};

} // namespace

TEST_F(StopTest, TheSearchButtonStopsAPassThatGetsNoAnswer)
{
    SearchUntilTheServerHoldsIt(QStringLiteral("abc"));
    ClickSearchButton();
    ExpectStopped();
    EXPECT_TRUE(form->RPartList().empty());
    ExpectANewSearchRunsNormally();
}

TEST_F(StopTest, EscInTheSearchFieldStopsToo)
{
    SearchUntilTheServerHoldsIt(QStringLiteral("abc"));
    ASSERT_TRUE(Find("SearchEdit")->hasFocus());
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    ExpectStopped();
    EXPECT_EQ(Find<QLineEdit>("SearchEdit")->text(), QStringLiteral("abc")) << "Esc keeps the search words";
    ExpectANewSearchRunsNormally();
}

TEST_F(StopTest, EnterWhileAPassRunsStartsNothingAndStopsNothing)
{
    SearchUntilTheServerHoldsIt(QStringLiteral("abc"));
    PressEnter();
    ClickAt(CentreOf("Image2")); // a filter button is out of reach too
    EXPECT_TRUE(form->SearchButtonStops());
    EXPECT_EQ(RequestsTo(server, "/Tongji"), 1);
    ClickSearchButton();
    ExpectStopped();
    EXPECT_EQ(RequestsTo(server, "/Tongji"), 1);
}

TEST_F(StopTest, ASearchAskedForRightAfterTheStopRuns)
{
    SearchUntilTheServerHoldsIt(QStringLiteral("abc"));
    silent = false;
    ClickSearchButton();
    // The second click comes before the stopped pass has reported its end.
    ClickSearchButton();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->RPartList().size() == 5 && !form->SearchBusy(); }));
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
}

TEST_F(StopTest, StoppingTheNextPagesKeepsTheTilesThatArrived)
{
    silent = false;
    answerSize = 30;
    SearchFor(QStringLiteral("第 集"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->RPartList().size() == 30 && !form->SearchBusy(); }));
    // As if the site knew of more results than the first answer brought; the site stays silent.
    SearchTotalCount = 40;
    SearchMaxPage = 4;
    QScrollBar* bar = List()->verticalScrollBar();
    while (questions.isEmpty() && bar->value() < bar->maximum())
        WheelDownOverList();
    WheelDownOverList();
    ASSERT_EQ(questions.size(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return RequestsTo(server, "/s.php") == 1; }));
    ASSERT_TRUE(form->SearchButtonStops());
    ClickSearchButton();
    ExpectStopped();
    EXPECT_EQ(form->RPartList().size(), 30u);
    EXPECT_FALSE(NextPageBusy);
}
