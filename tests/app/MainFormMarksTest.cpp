// The marks of the result tiles, with real input at window coordinates: the tiles whose links
// went to the download manager wear the handed-over mark and say so, wherever the list filters,
// sorts and scrolls; the tiles that repeat an earlier result's file are duplicates, which the
// narrowing panel's "隐藏重复" hides. What the marks look like is read from the window's pixels.
//
// With QF_TEST_SHOTS=FOLDER the tests leave pictures of the window there (tile-marks.png, and
// tile-duplicates-hidden.png).
#include "MainFormFixture.h"

#include "results/Ed2kAgent.h"
#include "results/TileLabel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScrollBar>

namespace {

const QString kHandedOver = QStringLiteral("已交给迅雷");
const QString kDuplicate = QStringLiteral("重复");

class TRecordingAgent : public TThunderAgent {
public:
    TRecordingAgent(QStringList* added, int* commits) : added_(added), commits_(commits) { }
    void AddTask(const QString& link, const QString&, const QString&, const QString&, const QString&, qint8, qint32,
                 qint8) override
    {
        added_->append(link);
    }
    void CommitTasks() override { ++*commits_; }

private:
    QStringList* added_;
    int* commits_;
};

// The marks a tile shows on the screen: found by their colours in the row of the bottom strip
// where they sit (from x 204 to 236, y 45 to 59 of the tile), which the backgrounds leave pale.
struct TSeenMarks {
    bool handedOver = false; // green
    bool duplicate = false;  // grey outlines
    bool operator==(const TSeenMarks&) const = default;
};

void PrintTo(const TSeenMarks& m, std::ostream* os)
{
    *os << (m.handedOver ? "handed over" : "not handed over") << ", " << (m.duplicate ? "duplicate" : "no duplicate");
}

} // namespace

class MarksTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        form->SetThunderAgentFactory([this]() -> std::unique_ptr<TThunderAgent> {
            if (managerMissing)
                throw EEd2kAgentError(TEd2kFailure::NoClient, "no ed2k client");
            return std::make_unique<TRecordingAgent>(&added, &commits);
        });
        HideUpdatePanel();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowWaitMs));
    }

    TSeenMarks SeenMarks(const TRPartControl* tile) const
    {
        const QImage strip = form->grab(QRect(InWindow(tile, QPoint(204, 45)), QSize(32, 14)))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        TSeenMarks seen;
        for (int y = 0; y < strip.height(); ++y) {
            for (int x = 0; x < strip.width(); ++x) {
                const QColor c = strip.pixelColor(x, y);
                if (c.green() > c.red() + 60 && c.green() > c.blue() + 30)
                    seen.handedOver = true;
                if (std::max({c.red(), c.green(), c.blue()}) < 170
                    && std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 40)
                    seen.duplicate = true;
            }
        }
        return seen;
    }

    // Every tile on the screen shows the marks of its own state, and its status line says so.
    // Returns how many tiles were on the screen.
    int ExpectScreenShowsTheirMarks(const char* step)
    {
        int onScreen = 0;
        for (TRPartLayoutGroup* tile : form->RPartList()) {
            // Tiles whose marks' row is wholly in view.
            const QRect marks(List()->widget()->mapTo(List()->viewport(), InList(tile) + QPoint(204, 45)),
                              QSize(32, 14));
            if (!OnScreen(tile) || !List()->viewport()->rect().contains(marks))
                continue;
            ++onScreen;
            EXPECT_EQ(SeenMarks(tile), (TSeenMarks{tile->HandedOver(), tile->Duplicate()}))
                << step << ": " << tile->RCaption().toStdString();
            EXPECT_EQ(tile->StatusLabel()->Caption(), tile->ShownStatus()) << step;
        }
        return onScreen;
    }

    void ClickBox(const TRPartControl* tile)
    {
        QCheckBox* box = BoxOf(tile);
        ClickAt(InWindow(box, box->rect().center()));
    }
    void ClickDownloadOf(const TRPartControl* tile)
    {
        BoxOf(tile); // in view
        ClickAt(InWindow(tile, QPoint(274, 44)));
    }
    void Choose(const char* box, int index)
    {
        ClickAt(CentreOf(box));
        QComboBox* combo = Find<QComboBox>(box);
        if (combo->view()->isVisible())
            QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
        QTest::keyClick(form->windowHandle(), Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(form->windowHandle(), Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index) << box;
    }
    // Wheel turns over the list until it moves no more; returns whether it moved at all.
    bool WheelToEnd(int notch)
    {
        QScrollBar* bar = List()->verticalScrollBar();
        const int start = bar->value();
        for (int i = 0; i < 1000; ++i) {
            const int before = bar->value();
            WheelAt(InWindow(List(), List()->rect().center()), QPoint(0, notch));
            QCoreApplication::processEvents();
            if (bar->value() == before)
                break;
        }
        return bar->value() != start;
    }

    void Shot(const char* name)
    {
        const QString folder = qEnvironmentVariable("QF_TEST_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        form->grab().save(QDir(folder).filePath(QLatin1String(name)));
    }

    QStringList added;
    int commits = 0;
    bool managerMissing = false;
};

TEST_F(MarksTest, HandedOverTilesKeepTheirMarkThroughFilteringSortingAndScrolling)
{
    std::vector<TSearchObj*> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Record(KindedName(i), Link(KindedName(i)), QStringLiteral("/d/%1").arg(i)));
    DeliverBatch(records);
    EXPECT_EQ(ExpectScreenShowsTheirMarks("before"), 12) << "the six rows in view";

    // The batch button hands the three ticked tiles over; a tile's own button one more.
    for (std::size_t i : {0u, 1u, 2u})
        ClickBox(Tile(i));
    ClickAt(CentreOf("Image7"));
    ASSERT_EQ(added, (QStringList{Tile(0)->EMuleAddr(), Tile(1)->EMuleAddr(), Tile(2)->EMuleAddr()}));
    ClickDownloadOf(Tile(5));
    EXPECT_EQ(commits, 2);
    // Without a download manager a tile is handed over to nobody: it keeps no mark.
    managerMissing = true;
    ClickDownloadOf(Tile(6));
    EXPECT_EQ(infos.size(), 1);
    const std::vector<std::size_t> handedOver{0, 1, 2, 5};
    for (std::size_t i = 0; i < form->RPartList().size(); ++i) {
        const bool went = std::find(handedOver.begin(), handedOver.end(), i) != handedOver.end();
        ASSERT_EQ(Tile(i)->HandedOver(), went) << i;
        EXPECT_EQ(Tile(i)->RStatus(), went ? kHandedOver : QString()) << i;
    }
    EXPECT_EQ(ExpectScreenShowsTheirMarks("handed over"), 12);
    EXPECT_EQ(SeenMarks(Tile(0)), (TSeenMarks{true, false})) << "the mark is seen at all";
    Shot("tile-marks.png");

    // Music alone: the handed-over music tiles among the ones shown keep their marks.
    ClickAt(CentreOf("Image3"));
    ASSERT_EQ(ShownTiles().front(), Tile(1));
    EXPECT_GT(ExpectScreenShowsTheirMarks("music"), 0);
    EXPECT_EQ(SeenMarks(Tile(1)), (TSeenMarks{true, false}));
    EXPECT_EQ(SeenMarks(ShownTiles()[1]), (TSeenMarks{false, false})) << ShownTiles()[1]->RCaption().toStdString();
    ClickAt(CentreOf("Image1"));

    // Largest first, then by name: other tiles in view, each with its own marks.
    Choose("SortBox", 1);
    EXPECT_EQ(ShownTiles().size(), 300u);
    EXPECT_GT(ExpectScreenShowsTheirMarks("by name"), 0);

    // Far down the list the widgets of the marked tiles show other tiles, unmarked; back at the
    // top the marks are where they were.
    Choose("SortBox", 0);
    ASSERT_TRUE(WheelToEnd(-120));
    EXPECT_GE(ExpectScreenShowsTheirMarks("far down"), 12);
    for (std::size_t i : handedOver)
        EXPECT_EQ(Tile(i)->Widget(), nullptr) << "far away, tile " << i << " has no widget";
    ASSERT_TRUE(WheelToEnd(120));
    EXPECT_EQ(ExpectScreenShowsTheirMarks("back at the top"), 12);
    for (std::size_t i : handedOver)
        EXPECT_EQ(SeenMarks(Tile(i)), (TSeenMarks{true, false})) << i;
}

TEST_F(MarksTest, DuplicatesAreMarkedAndTheNarrowingPanelHidesThem)
{
    // Tiles with the same hash and size as an earlier one are its duplicates, whatever their
    // names, also in a later page of the search; a link that names no file never is one.
    const QString a = Link(QStringLiteral("a")), b = Link(QStringLiteral("b"));
    const QString aBigger = QString(a).replace(QStringLiteral("|1048576|"), QStringLiteral("|1048577|"));
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:abc");
    DeliverBatch({Record(QStringLiteral("early.zip"), QString(), QStringLiteral("/d/0")),
                  Record(QStringLiteral("a.avi"), a), Record(QStringLiteral("b.mp3"), b),
                  Record(QStringLiteral("a again.avi"), a), Record(QStringLiteral("a bigger.avi"), aBigger),
                  Record(QStringLiteral("no link.avi"), QString(), QStringLiteral("/d/5")),
                  Record(QStringLiteral("magnet.avi"), magnet), Record(QStringLiteral("magnet too.avi"), magnet)});
    DeliverBatch({Record(QStringLiteral("b again.mp3"), b), Record(QStringLiteral("a once more.zip"), a)});
    auto duplicates = [this] {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < form->RPartList().size(); ++i)
            if (Tile(i)->Duplicate())
                found.push_back(i);
        return found;
    };
    ASSERT_EQ(form->RPartList().size(), 10u);
    EXPECT_EQ(duplicates(), (std::vector<std::size_t>{3, 8, 9}));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(Tile(i)->ShownStatus(), Tile(i)->Duplicate() ? kDuplicate : QString()) << i;
        EXPECT_EQ(Tile(i)->RStatus(), QString()) << "the hand-off's status stays its own";
    }
    EXPECT_EQ(ExpectScreenShowsTheirMarks("duplicates"), 10);

    // A duplicate handed over wears both marks, and its status says both.
    ClickDownloadOf(Tile(3));
    EXPECT_EQ(Tile(3)->ShownStatus(), kDuplicate + QStringLiteral("，") + kHandedOver);
    EXPECT_EQ(SeenMarks(Tile(3)), (TSeenMarks{true, true}));
    EXPECT_EQ(SeenMarks(Tile(8)), (TSeenMarks{false, true}));
    Shot("tile-duplicates.png");

    // Hidden by the option, together with the category and the size range.
    auto shownNames = [this] {
        QStringList names;
        for (const TRPartLayoutGroup* tile : ShownTiles())
            names << tile->RCaption();
        return names;
    };
    QCheckBox* hide = Find<QCheckBox>("HideDuplicatesBox");
    EXPECT_EQ(hide->text(), QStringLiteral("隐藏重复"));
    ClickAt(CentreOf("HideDuplicatesBox"));
    ASSERT_TRUE(hide->isChecked());
    EXPECT_EQ(shownNames(), (QStringList{"early.zip", "a.avi", "b.mp3", "a bigger.avi", "no link.avi", "magnet.avi",
                                         "magnet too.avi"}));
    EXPECT_EQ(Find<QLabel>("lbl_ShownCount")->text(), QStringLiteral("显示 7 个"));
    ExpectScreenShowsTheirMarks("hidden");
    Shot("tile-duplicates-hidden.png");
    ClickAt(CentreOf("Image2")); // video
    EXPECT_EQ(shownNames(), (QStringList{"a.avi", "a bigger.avi", "no link.avi", "magnet.avi", "magnet too.avi"}));
    Choose("SizeRangeBox", 1); // below 100 MB: every one of them
    EXPECT_EQ(shownNames().size(), 5);

    // Links fetched (and handed over) later: for a tile after the first of its file it makes a
    // duplicate, which goes at once; for a tile before it, the one that was first so far.
    SendDetail(TDetailLinkCode::Single, TFetchResult::Fetched, QStringLiteral("/d/5"), a.toUpper());
    EXPECT_EQ(shownNames(), (QStringList{"a.avi", "a bigger.avi", "magnet.avi", "magnet too.avi"}));
    Choose("SizeRangeBox", 0);
    ClickAt(CentreOf("Image1"));
    EXPECT_EQ(shownNames(),
              (QStringList{"early.zip", "a.avi", "b.mp3", "a bigger.avi", "magnet.avi", "magnet too.avi"}));
    SendDetail(TDetailLinkCode::Single, TFetchResult::Fetched, QStringLiteral("/d/0"), b);
    EXPECT_EQ(added.size(), 3) << "the fetched links went over";
    EXPECT_EQ(duplicates(), (std::vector<std::size_t>{2, 3, 5, 8, 9}));
    EXPECT_EQ(shownNames(), (QStringList{"early.zip", "a.avi", "a bigger.avi", "magnet.avi", "magnet too.avi"}));

    // Shown again when the option is off.
    ClickAt(CentreOf("HideDuplicatesBox"));
    ASSERT_FALSE(hide->isChecked());
    EXPECT_EQ(shownNames().size(), 10);
    EXPECT_EQ(ExpectScreenShowsTheirMarks("shown again"), 10);
}
