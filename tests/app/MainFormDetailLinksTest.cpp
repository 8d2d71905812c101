// Links that scraped tiles lack: the fetches the window starts, its handling of their results
// (UM_GETSINGLEDETAIL codes 1, 2 and 3) and the tile's context menu. The fetches are recorded
// here, not run; MainFormDetailStandinTest runs them against the stand-in server.
#include "DetailLinkRecording.h"
#include "MainFormFixture.h"

#include "platform/OpenUrl.h"
#include "results/Panel.h"
#include "results/TileLabel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// The tests compare a tile's status with these texts whole, so rewording one in the window means
// rewording it here too.
const QString kFetching = QStringLiteral("正在获取下载地址...");
const QString kFailed = QStringLiteral("获取失败");
const QString kDone = QStringLiteral("获取完成");

// Nothing finishes by itself in this fixture. A test reads from detailFetches what the window
// asked for, then plays the fetcher by calling SendDetail with a code, a status, the detail
// address and, for a found link, the link.
class DetailLinksTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        form->SetThunderAgentFactory(manager.Factory());
        // Returning true tells the window that the page opened, while the address only lands in
        // the list and no browser starts.
        SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        // The clipboard outlives a test, so text left by an earlier one could satisfy an
        // expectation here.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The opener captured this fixture's address, so it must be taken out before the fixture
        // is destroyed.
        SetUrlOpener({});
        MainFormTest::TearDown();
    }

    // A record as the result-page reader makes it: a detail-page link, its page, no ed2k link.
    static TSearchObj* Scraped(const QString& name)
    {
        // The empty second argument is the missing link. "a.avi" gets the page "/d/a.avi.html",
        // and that address is what SendDetail later uses to name the tile a result belongs to.
        TSearchObj* record = Record(name, QString(), QStringLiteral("/d/") + name + QStringLiteral(".html"));
        record->Referer = QStringLiteral("http://site.test/s.php?w=k&page=2");
        return record;
    }

    void NewSearch()
    {
        Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("again"));
        form->SearchButtonPanelClick();
    }

    static QStringList Urls(const TDetailFetchStart& start)
    {
        // Keeps the order of the requests, so comparing with a list checks the order as well as
        // the content.
        QStringList urls;
        for (const TDetailLinkRequest& r : start.Requests)
            urls << r.SearchUrl;
        return urls;
    }

    // Asks whether the tile has a click handler set and does not run it. The window takes the
    // handler away while a download fetch for the tile is under way and puts it back with the
    // outcome.
    static bool Live(TRPartControl* tile) { return static_cast<bool>(tile->OnDownLoadClick()); }

    // The menu's entries by object name, as the tile builds it now.
    QStringList MenuEntries(TRPartControl* tile)
    {
        // The menu has no parent, so the unique_ptr must delete it. It is built anew on each call
        // because its texts follow the tile's state: the tick entry reads differently once the
        // tile is ticked.
        std::unique_ptr<QMenu> menu(tile->CreateContextMenu(nullptr));
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << a->objectName() + QLatin1Char(':') + a->text();
        return entries;
    }
    void Choose(TRPartControl* tile, const char* entry)
    {
        std::unique_ptr<QMenu> menu(tile->CreateContextMenu(nullptr));
        QAction* action = menu->findChild<QAction*>(QLatin1String(entry));
        // A failed ASSERT leaves only this helper, not the test that called it. It keeps the null
        // action from being triggered, and the test then goes on with its next line.
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
    }

    // The log separates objects created, links added, commits and releases. A created count of 0
    // thus shows that no hand-over was even begun, which is stronger than no commit.
    RecordedHandOver manager;
    QStringList opened;
};

} // namespace

TEST_F(DetailLinksTest, ASingleTileWithoutALinkFetchesItThenHandsItOver)
{
    DeliverBatch({Scraped(QStringLiteral("a.avi")), Scraped(QStringLiteral("b.avi"))});
    QTest::mouseClick(Tile(0)->DownloadPanel(), Qt::LeftButton);

    ASSERT_EQ(detailFetches.size(), 1u);
    EXPECT_EQ(detailFetches[0].Kind, TLMBDetailLinkThread::Kind::Single);
    EXPECT_EQ(Urls(detailFetches[0]), QStringList{QStringLiteral("/d/a.avi.html")});
    EXPECT_EQ(detailFetches[0].Requests[0].Referer, QStringLiteral("http://site.test/s.php?w=k&page=2"));
    EXPECT_EQ(detailFetches[0].SiteRoot, SiteRootUrl);
    // The fetcher reports back to this handle, so it has to be the window that owns the tiles.
    EXPECT_EQ(detailFetches[0].MainHandle, form->Handle());
    EXPECT_EQ(Tile(0)->RStatus(), kFetching);
    EXPECT_FALSE(Live(Tile(0))) << "a second click starts no second fetch";
    EXPECT_EQ(manager.log.created, 0);

    // Code 1: the link arrives (the search URL matched ignoring case) and goes over at once.
    SendDetail(TDetailLinkCode::Single, TFetchResult::Fetched, QStringLiteral("/D/A.AVI.html"),
               Link(QStringLiteral("a")));
    EXPECT_EQ(manager.log.added, QStringList{Link(QStringLiteral("a"))});
    EXPECT_EQ(manager.log.commits, 1);
    EXPECT_EQ(Tile(0)->RStatus(), kDone);
    EXPECT_EQ(Tile(0)->EMuleAddr(), Link(QStringLiteral("a")));
    EXPECT_EQ(Tile(0)->RData()->eMuleAddr, Link(QStringLiteral("a"))) << "a later batch hands over the record's link";
    EXPECT_TRUE(Live(Tile(0)));

    // A page without a link ("L"), and one that could not be fetched ("E").
    for (const char* status : {"L", "e"}) {
        // Clears the status so that a failure text from before cannot pass for the new one. The
        // second pass sends its status in lower case, and the tile must fail just the same.
        Tile(1)->SetRStatus(QString());
        QTest::mouseClick(Tile(1)->DownloadPanel(), Qt::LeftButton);
        SendDetail(TDetailLinkCode::Single, status, QStringLiteral("/d/b.avi.html"));
        EXPECT_EQ(Tile(1)->RStatus(), kFailed) << status;
        EXPECT_TRUE(Live(Tile(1))) << status;
    }
    // One fetch for the first tile and two for the second: a failed tile can be clicked again and
    // fetches anew. The commit count stays at the first tile's 1.
    EXPECT_EQ(detailFetches.size(), 3u);
    EXPECT_EQ(manager.log.commits, 1);
}

TEST_F(DetailLinksTest, AResultWithoutADetailPageFailsAtOnce)
{
    // This record has neither a link nor a detail address, so there is nothing to request. The
    // failure must show straight from the click, with no result message sent.
    DeliverBatch({Record(QStringLiteral("api.avi"))});
    QTest::mouseClick(Tile(0)->DownloadPanel(), Qt::LeftButton);
    EXPECT_TRUE(detailFetches.empty());
    EXPECT_EQ(Tile(0)->RStatus(), kFailed);
    EXPECT_TRUE(Live(Tile(0)));
}

TEST_F(DetailLinksTest, ABatchFetchesTheMissingLinksAndHandsEverythingOverInListOrder)
{
    DeliverBatch({Record(QStringLiteral("A.avi"), Link(QStringLiteral("A"))), Scraped(QStringLiteral("B.avi")),
                  Record(QStringLiteral("C.avi"), Link(QStringLiteral("C"))), Scraped(QStringLiteral("D.avi")),
                  Scraped(QStringLiteral("E.avi")), Scraped(QStringLiteral("F.avi"))});
    // Ticks A to E and leaves F out. A and C have links, so only B, D and E need a fetch.
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u})
        Tile(i)->SetRChecked(true);
    form->Image7Click();

    // One batch for the marked tiles; what was added before B is not committed.
    ASSERT_EQ(detailFetches.size(), 1u);
    // This refers into the recorded list, so it is read only here, before a later click could add
    // to that list.
    const TDetailFetchStart& batch = detailFetches[0];
    EXPECT_EQ(batch.Kind, TLMBDetailLinkThread::Kind::Batch);
    EXPECT_EQ(Urls(batch), (QStringList{QStringLiteral("/d/B.avi.html"), QStringLiteral("/d/D.avi.html"),
                                        QStringLiteral("/d/E.avi.html")}));
    ASSERT_TRUE(batch.Cancel);
    EXPECT_FALSE(*batch.Cancel);
    EXPECT_EQ(manager.log.commits, 0);
    // Drops what the click added before it met B, so that the final comparison sees only what the
    // completion hands over.
    manager.log.added.clear();

    // While it runs, the batch button starts no second batch.
    form->Image7Click();
    EXPECT_EQ(detailFetches.size(), 1u);
    manager.log.added.clear();

    // Code 2 for each tile: B found, D without a link, E unticked meanwhile (left alone).
    SendDetail(TDetailLinkCode::Batch, TFetchResult::Fetched, QStringLiteral("/d/B.avi.html"),
               Link(QStringLiteral("B")));
    // Unlike a single result, a batch result only stores the link and frees the button. The
    // hand-over waits for code 3, which is why the commit count is still 0 below.
    EXPECT_EQ(Tile(1)->RStatus(), kDone);
    EXPECT_EQ(Tile(1)->RData()->eMuleAddr, Link(QStringLiteral("B")));
    EXPECT_TRUE(Live(Tile(1)));
    SendDetail(TDetailLinkCode::Batch, TFetchResult::NoLink, QStringLiteral("/d/D.avi.html"));
    EXPECT_EQ(Tile(3)->RStatus(), kFailed);
    EXPECT_TRUE(Live(Tile(3)));
    // Unticking before the result arrives takes E out of the batch: its link is found, yet the
    // status stays as it was until the batch ends.
    Tile(4)->SetRChecked(false);
    SendDetail(TDetailLinkCode::Batch, TFetchResult::Fetched, QStringLiteral("/d/E.avi.html"),
               Link(QStringLiteral("E")));
    EXPECT_EQ(Tile(4)->RStatus(), kFetching);
    EXPECT_EQ(manager.log.commits, 0);

    // Code 3: every ticked tile with a link, in list order, one commit.
    SendDetail(TDetailLinkCode::BatchDone, TFetchResult::Fetched);
    EXPECT_EQ(manager.log.added,
              (QStringList{Link(QStringLiteral("A")), Link(QStringLiteral("B")), Link(QStringLiteral("C"))}));
    EXPECT_EQ(manager.log.commits, 1);
    // Also counts the objects that were dropped without a commit; they must be released like the
    // committed one.
    EXPECT_EQ(manager.log.released, manager.log.created);
    // The unticked tile's button works again, and the second request now runs as a batch of its
    // own for what is still marked: nothing, so no fetch starts.
    EXPECT_TRUE(Live(Tile(4)));
    EXPECT_EQ(Tile(4)->RStatus(), QString());
    // D is still ticked and still has no link, but its failure is not retried by the waiting
    // request.
    EXPECT_EQ(detailFetches.size(), 1u);
    EXPECT_EQ(Tile(5)->RStatus(), QString()) << "never ticked";
}

TEST_F(DetailLinksTest, ABatchRequestedWhileOneRunsStartsWhenItEnds)
{
    DeliverBatch({Scraped(QStringLiteral("A.avi")), Scraped(QStringLiteral("B.avi"))});
    Tile(0)->SetRChecked(true);
    form->Image7Click();
    Tile(1)->SetRChecked(true);
    form->Image7Click();
    ASSERT_EQ(detailFetches.size(), 1u);
    // The second click already shows B as fetching, although the one recorded request covers only
    // A. B is waiting for the running batch to end.
    EXPECT_EQ(Tile(1)->RStatus(), kFetching);

    SendDetail(TDetailLinkCode::Batch, TFetchResult::Fetched, QStringLiteral("/d/A.avi.html"),
               Link(QStringLiteral("A")));
    SendDetail(TDetailLinkCode::BatchDone, TFetchResult::Fetched);
    ASSERT_EQ(detailFetches.size(), 2u);
    // A has its link by now, so the follow-up batch asks for B alone.
    EXPECT_EQ(Urls(detailFetches[1]), QStringList{QStringLiteral("/d/B.avi.html")});
}

TEST_F(DetailLinksTest, ANewSearchMakesTheFetchesUnderWayStale)
{
    DeliverBatch({Scraped(QStringLiteral("A.avi")), Scraped(QStringLiteral("B.avi"))});
    Tile(0)->SetRChecked(true);
    form->Image7Click();
    QTest::mouseClick(Tile(1)->DownloadPanel(), Qt::LeftButton);
    ASSERT_EQ(detailFetches.size(), 2u);
    // The copy shares its flag with the recorded batch, so it shows the change that the new search
    // makes.
    const auto cancel = detailFetches[0].Cancel;

    NewSearch();
    EXPECT_TRUE(*cancel) << "the old batch fetches nothing more";
    // The new list shows the same resources again, ticked, one with its link.
    DeliverBatch({Scraped(QStringLiteral("A.avi")), Record(QStringLiteral("N.avi"), Link(QStringLiteral("N"))),
                  Scraped(QStringLiteral("B.avi"))});
    // N has a link and is ticked, so a stale code 3 taken for the new list's own would hand N over
    // and raise the created count above 0.
    Tile(0)->SetRChecked(true);
    Tile(1)->SetRChecked(true);

    // The old fetches' results touch nothing and hand nothing over.
    SendDetail(TDetailLinkCode::Batch, TFetchResult::Fetched, QStringLiteral("/d/A.avi.html"),
               Link(QStringLiteral("old A")));
    SendDetail(TDetailLinkCode::Single, TFetchResult::Fetched, QStringLiteral("/d/B.avi.html"),
               Link(QStringLiteral("old B")));
    SendDetail(TDetailLinkCode::BatchDone, TFetchResult::Fetched);
    EXPECT_EQ(manager.log.created, 0);
    // A and B have the same detail addresses in both lists, so a matching address alone must not
    // be enough to accept a result.
    EXPECT_EQ(Tile(0)->EMuleAddr(), QString());
    EXPECT_EQ(Tile(0)->RStatus(), QString());
    EXPECT_EQ(Tile(2)->RStatus(), QString());

    // The new list's own batch runs as usual.
    form->Image7Click();
    // Two old fetches and one new. The batch can start at once because the old one's code 3 has
    // already arrived.
    ASSERT_EQ(detailFetches.size(), 3u);
    SendDetail(TDetailLinkCode::Batch, TFetchResult::Fetched, QStringLiteral("/d/A.avi.html"),
               Link(QStringLiteral("A")));
    SendDetail(TDetailLinkCode::BatchDone, TFetchResult::Fetched);
    // A stands first and lacks a link, so the click adds nothing early and the log needs no
    // clearing. B is not ticked and stays out.
    EXPECT_EQ(manager.log.added, (QStringList{Link(QStringLiteral("A")), Link(QStringLiteral("N"))}));
}

TEST_F(DetailLinksTest, ABatchWaitingForTheOldOneStartsWhenTheOldOneEnds)
{
    DeliverBatch({Scraped(QStringLiteral("A.avi"))});
    Tile(0)->SetRChecked(true);
    form->Image7Click();
    NewSearch();
    DeliverBatch({Scraped(QStringLiteral("B.avi"))});
    Tile(0)->SetRChecked(true);
    form->Image7Click();
    // The new search cancelled the old batch, but that batch still holds the single place until
    // its code 3 comes in.
    EXPECT_EQ(detailFetches.size(), 1u) << "one batch at a time";
    SendDetail(TDetailLinkCode::BatchDone, TFetchResult::Fetched);
    ASSERT_EQ(detailFetches.size(), 2u);
    EXPECT_EQ(Urls(detailFetches[1]), QStringList{QStringLiteral("/d/B.avi.html")});
}

TEST_F(DetailLinksTest, TheMenuCopiesOpensAndTicks)
{
    DeliverBatch({Record(QStringLiteral("api.avi"), Link(QStringLiteral("api"))), Scraped(QStringLiteral("s.avi"))});
    EXPECT_EQ(MenuEntries(Tile(0)),
              (QStringList{QStringLiteral("CopyLinkAction:复制下载链接"), QStringLiteral("CopyNameAction:复制名称"),
                           QStringLiteral("CopyTickedAction:复制勾选的下载链接"), QStringLiteral("TickAction:勾选")}))
        << "no detail page to open";
    // The copy entry is offered even though this tile has no link yet, since choosing it can fetch
    // one.
    EXPECT_EQ(MenuEntries(Tile(1)),
              (QStringList{QStringLiteral("CopyLinkAction:复制下载链接"), QStringLiteral("CopyNameAction:复制名称"),
                           QStringLiteral("CopyTickedAction:复制勾选的下载链接"),
                           QStringLiteral("OpenPageAction:打开资源页面"), QStringLiteral("TickAction:勾选")}));

    Choose(Tile(0), "CopyLinkAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Link(QStringLiteral("api")));

    Choose(Tile(1), "OpenPageAction");
    // The record holds a relative address, so the site root goes in front of it.
    EXPECT_EQ(opened, QStringList{SiteRootUrl + QStringLiteral("/d/s.avi.html")});

    Choose(Tile(1), "TickAction");
    EXPECT_TRUE(Tile(1)->RChecked());
    EXPECT_TRUE(MenuEntries(Tile(1)).contains(QStringLiteral("TickAction:取消勾选")));
    Choose(Tile(1), "TickAction");
    EXPECT_FALSE(Tile(1)->RChecked());
    EXPECT_TRUE(detailFetches.empty());
    EXPECT_EQ(manager.log.created, 0);
}

// The menu copies a name, or the links of every ticked tile one a line; Ctrl+C outside a text
// field copies the ticked tiles' links, or the focused tile's when none is ticked.
TEST_F(DetailLinksTest, NamesAndTheTickedTilesLinksAreCopied)
{
    DeliverBatch({Record(QStringLiteral("a.avi"), Link(QStringLiteral("a"))),
                  Record(QStringLiteral("b.mp3"), Link(QStringLiteral("b"))), Scraped(QStringLiteral("s.avi")),
                  Record(QStringLiteral("c.zip"), Link(QStringLiteral("c")))});
    Choose(Tile(1), "CopyNameAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b.mp3"));

    // Ticked in the order a, s, c, b, so a copy in click order would give a, c, b and fail the
    // comparison.
    for (std::size_t i : {0u, 2u, 3u, 1u})
        QTest::mouseClick(Tile(i)->CheckBox(), Qt::LeftButton);
    const QString three = Link(QStringLiteral("a")) + QLatin1Char('\n') + Link(QStringLiteral("b")) + QLatin1Char('\n')
                          + Link(QStringLiteral("c"));
    Choose(Tile(3), "CopyTickedAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), three) << "list order, the tile without a link left out";
    EXPECT_EQ(Find<QLabel>("lbl_HandOffStatus")->text(), QStringLiteral("已复制3个下载链接，1个尚无链接"));

    QGuiApplication::clipboard()->clear();
    form->activateWindow();
    // Keys sent to the window reach the focused widget only while the window is active, so going
    // on without this would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowWaitMs));
    Tile(3)->CheckBox()->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), three);

    // In the search field Ctrl+C copies its text.
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("words"));
    Find("SearchEdit")->setFocus();
    // A line edit copies only its selection; without one the clipboard would still hold the three
    // links.
    Find<QLineEdit>("SearchEdit")->selectAll();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("words"));

    form->Image6Click(); // untick all: the focused tile's link
    Tile(3)->CheckBox()->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Link(QStringLiteral("c")));
    EXPECT_TRUE(detailFetches.empty());
    EXPECT_EQ(manager.log.created, 0);
}

TEST_F(DetailLinksTest, CopyingAMissingLinkFetchesItWithoutDownloading)
{
    DeliverBatch({Scraped(QStringLiteral("s.avi")), Scraped(QStringLiteral("t.avi"))});
    Choose(Tile(0), "CopyLinkAction");
    ASSERT_EQ(detailFetches.size(), 1u);
    EXPECT_EQ(detailFetches[0].Kind, TLMBDetailLinkThread::Kind::Single);
    // This is the same kind of fetch as a download click, so the window has to remember that the
    // link is meant for the clipboard.
    EXPECT_EQ(Tile(0)->RStatus(), kFetching);
    EXPECT_TRUE(Live(Tile(0))) << "copying leaves the download button alone";

    SendDetail(TDetailLinkCode::Single, TFetchResult::Fetched, QStringLiteral("/d/s.avi.html"),
               Link(QStringLiteral("s")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Link(QStringLiteral("s")));
    EXPECT_EQ(Tile(0)->EMuleAddr(), Link(QStringLiteral("s")));
    EXPECT_EQ(Tile(0)->RStatus(), kDone);
    EXPECT_EQ(manager.log.created, 0);

    Choose(Tile(1), "CopyLinkAction");
    SendDetail(TDetailLinkCode::Single, TFetchResult::PageFailed, QStringLiteral("/d/t.avi.html"));
    EXPECT_EQ(Tile(1)->RStatus(), kFailed);
    // A failed fetch leaves the clipboard as it was, here with the first tile's link.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Link(QStringLiteral("s")));

    // Copying again needs no fetch.
    QGuiApplication::clipboard()->clear();
    Choose(Tile(0), "CopyLinkAction");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Link(QStringLiteral("s")));
    EXPECT_EQ(detailFetches.size(), 2u);
}

TEST_F(DetailLinksTest, OnlyWebPagesAreOpened)
{
    DeliverBatch({Record(QStringLiteral("x.avi"), QString(), QStringLiteral("file:///etc/passwd")),
                  Record(QStringLiteral("y.avi"), QString(), QStringLiteral("javascript:alert(1)")),
                  Record(QStringLiteral("z.avi"), QString(), QStringLiteral("https://other.test/d/1.html"))});
    // The entry is offered for all three records; the scheme is checked only when it is chosen. A
    // full https address on another host is opened unchanged, without the site root.
    for (std::size_t i = 0; i < 3; ++i)
        Choose(Tile(i), "OpenPageAction");
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://other.test/d/1.html")});
}

TEST_F(DetailLinksTest, RightClickingATileShowsItsMenu)
{
    DeliverBatch({Scraped(QStringLiteral("s.avi"))});
    QStringList shown;
    // Set up before the event is sent, because showing the menu blocks until it closes. The timer
    // fires inside the menu's own event loop.
    QTimer::singleShot(0, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown << a->text();
        menu->findChild<QAction*>(QStringLiteral("TickAction"))->trigger();
        // Ends that loop; otherwise sendEvent below would not return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), form->mapToGlobal(InWindow(Tile(0), QPoint(5, 5))));
    // Sent to the caption, a part of the tile, because that is where a real right click would
    // land; the tile's menu must still appear.
    QApplication::sendEvent(Tile(0)->CaptionLabel(), &event);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("复制下载链接"), QStringLiteral("复制名称"),
                                  QStringLiteral("复制勾选的下载链接"), QStringLiteral("打开资源页面"),
                                  QStringLiteral("勾选")}));
    EXPECT_TRUE(Tile(0)->RChecked());
}
