// Links of scraped results fetched for real: the window, its fetcher threads and the stand-in
// server in this process. Tiles are made from the server's own result pages by the client's
// page reader; the download manager is a recording class under its class name.
#include "DetailLinkRecording.h"
#include "MainFormFixture.h"

#include "../standin/StandinTestSupport.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/TThread.h"
#include "results/Panel.h"
#include "search/ResultPage.h"
#include "support/TestHelpers.h"

#include <QLineEdit>

namespace {

// Names no shorter than the one before: the site lists shorter names first, so its page holds
// them in this order (ids 1 to 4).
const std::vector<TestResource> kResources = {{"Alpha One.avi", 1048576},
                                              {"Alpha Two.mp3", 5242880},
                                              {"Alpha Three.rar", 20480},
                                              {"Alpha Fourth.mkv", 734003200}};

class DetailStandinTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        savedRoot_ = SiteRootUrl;
        SiteRootUrl = server.Url(QString());
        form->SetDetailFetchStarter(DefaultDetailFetchStarter());
        form->SetThunderAgentFactory(manager.Factory());
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
        SiteRootUrl = savedRoot_;
        MainFormTest::TearDown();
    }

    // The stand-in's first result page for "Alpha", read as a next-pages pass reads it, becomes
    // tiles as that pass's batch would.
    void DeliverScrapedPage()
    {
        THttpCli client;
        const QString url = server.Url(QStringLiteral("/s.php?w=Alpha&order=0&page=1"));
        const QString html = HttpGetText(client, url, SiteRootUrl + QLatin1Char('/'), AnswerDecoding::Utf8);
        auto* data = new TThreadMessageData;
        data->ResultObjects = ReadResultPage(html, url, QStringLiteral("Alpha"));
        ASSERT_EQ(data->ResultObjects->Count(), kResources.size());
        SendThreadOver(TSearchPassCode::Batch, reinterpret_cast<LPARAM>(data));
    }

    // The link the stand-in gives the resource with this id (from 1).
    static QString LinkOf(std::int64_t id)
    {
        const TestResource& r = kResources.at(static_cast<std::size_t>(id - 1));
        return QString::fromStdString(Ed2kLink(QString::fromUtf8(r.name), r.size, TestDataFolder::HashOf(id)));
    }

    bool FetchesEnded()
    {
        return ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60));
    }

    TestDataFolder data{kResources};
    RunningServer server{data.Folder()};
    RecordedHandOver manager;

private:
    QString savedRoot_;
};

} // namespace

TEST_F(DetailStandinTest, AScrapedTilesOwnButtonFetchesItsLinkAndHandsItOver)
{
    DeliverScrapedPage();
    ASSERT_TRUE(Tile(1)->EMuleAddr().isEmpty());
    QTest::mouseClick(Tile(1)->DownloadPanel(), Qt::LeftButton);
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("正在获取下载地址..."));
    ASSERT_TRUE(ProcessEventsUntil([this] { return manager.log.commits == 1; }));
    EXPECT_EQ(manager.log.added, QStringList{LinkOf(2)});
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("获取完成"));
    EXPECT_EQ(Tile(1)->EMuleAddr(), LinkOf(2));
    EXPECT_TRUE(FetchesEnded());
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(DetailStandinTest, ABatchOfScrapedAndApiTilesHandsEveryLinkOverInListOrder)
{
    const QString apiFirst = Link(QStringLiteral("api first.avi"));
    const QString apiLast = Link(QStringLiteral("api last.avi"));
    DeliverBatch({Record(QStringLiteral("api first.avi"), apiFirst)});
    DeliverScrapedPage();
    DeliverBatch({Record(QStringLiteral("api last.avi"), apiLast)});
    for (TRPartLayoutGroup* tile : form->RPartList())
        tile->SetRChecked(true);
    Tile(3)->SetRChecked(false);
    form->Image7Click();

    ASSERT_TRUE(ProcessEventsUntil([this] { return manager.log.commits > 0 && TThread::RunningCount() == 0; }));
    // The button added the first API link to an object it released uncommitted when it met the
    // first tile without a link; the completion hands everything over on one object.
    EXPECT_EQ(manager.log.added, (QStringList{apiFirst, apiFirst, LinkOf(1), LinkOf(2), LinkOf(4), apiLast}));
    EXPECT_EQ(manager.log.commits, 1);
    EXPECT_EQ(manager.log.created, 2);
    EXPECT_EQ(manager.log.released, manager.log.created);
    // Each tile that went over says so and wears the mark; the unticked one neither.
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u}) {
        EXPECT_EQ(Tile(i)->RStatus(), QStringLiteral("已交给迅雷")) << i;
        EXPECT_TRUE(Tile(i)->HandedOver()) << i;
    }
    EXPECT_EQ(Tile(3)->RStatus(), QString());
    EXPECT_FALSE(Tile(3)->HandedOver());
    for (TRPartLayoutGroup* tile : form->RPartList())
        EXPECT_TRUE(static_cast<bool>(tile->OnDownLoadClick()));
}

TEST_F(DetailStandinTest, ADetailPageWithoutALinkShowsTheFailure)
{
    // A real page of the site that carries no ed2k link, and a resource the site no longer has.
    TSearchObj* noLink =
        Record(QStringLiteral("register.avi"), QString(), QStringLiteral("/member.php?mod=tarnwickregister"));
    TSearchObj* gone = Record(QStringLiteral("gone.avi"), QString(), QStringLiteral("/d/99.html"));
    DeliverBatch({noLink, gone});
    QTest::mouseClick(Tile(0)->DownloadPanel(), Qt::LeftButton);
    QTest::mouseClick(Tile(1)->DownloadPanel(), Qt::LeftButton);
    ASSERT_TRUE(FetchesEnded());
    ASSERT_TRUE(ProcessEventsUntil([this] { return Tile(0)->RStatus() != QStringLiteral("正在获取下载地址..."); }));
    EXPECT_EQ(Tile(0)->RStatus(), QStringLiteral("获取失败"));
    EXPECT_EQ(Tile(1)->RStatus(), QStringLiteral("获取失败"));
    EXPECT_EQ(manager.log.created, 0);
}

TEST_F(DetailStandinTest, ANewSearchDuringABatchHandsNothingStaleOver)
{
    DeliverScrapedPage();
    for (TRPartLayoutGroup* tile : form->RPartList())
        tile->SetRChecked(true);
    form->Image7Click();
    // The batch thread is under way; the window has not yet handled any of its results.
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("Alpha"));
    form->SearchButtonPanelClick();
    ASSERT_EQ(firstPasses.size(), 1u);
    // The new search lists the same resources, one of them with its link, all ticked.
    DeliverScrapedPage();
    DeliverBatch({Record(QStringLiteral("api.avi"), Link(QStringLiteral("api.avi")))});
    for (TRPartLayoutGroup* tile : form->RPartList())
        tile->SetRChecked(true);

    ASSERT_TRUE(FetchesEnded());
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.log.created, 0);
    for (std::size_t i = 0; i < kResources.size(); ++i) {
        EXPECT_TRUE(Tile(i)->EMuleAddr().isEmpty()) << i;
        EXPECT_EQ(Tile(i)->RStatus(), QString()) << i;
    }
}
