// The result list under the pointer: clicks go to the window at window coordinates and reach
// whatever Qt finds under them, as a real pointer's do - tick boxes under each category filter,
// and a filter clicked while the layout pass of another is still placing tiles.
#include "MainFormFixture.h"

#include "results/Panel.h"
#include "results/SkinPixmap.h"
#include "results/TileLabel.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

class ListPointerTest : public MainFormTest {
protected:
    // The list's tiles in three kinds, by i % 3: video, music, other. Under each filter some
    // group of 50 tiles then shows 17, so that its last shown tile stands in the left column,
    // beside the first tile of the next group.
    void DeliverKinds(int n)
    {
        std::vector<TSearchObj*> records;
        for (int i = 0; i < n; ++i)
            records.push_back(Record(KindedName(i)));
        DeliverBatch(records);
    }

    QPoint InWindow(QWidget* w, QPoint at) const { return w->mapTo(form.get(), at); }

    // A click of the left button at a point of the window; Qt's hit-testing picks the widget.
    void ClickWindowAt(const QPoint& at) { QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at); }

    // The same click, queued like one from the window system: it is handled the next time the
    // window handles its messages.
    void PostClickAt(const QPoint& at)
    {
        const QPointF local(at);
        const QPointF global(form->mapToGlobal(at));
        QCoreApplication::postEvent(form->windowHandle(), new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                                          Qt::LeftButton, Qt::LeftButton, {}));
        QCoreApplication::postEvent(form->windowHandle(), new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                                          Qt::LeftButton, Qt::NoButton, {}));
    }

    QPoint FilterButton(const char* name) { return InWindow(Find(name), Find(name)->rect().center()); }

    // Each shown tile in grid order, and the list exactly as high as its rows.
    void ExpectGrid(const std::vector<TRPartLayoutGroup*>& shown, const char* what)
    {
        for (std::size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(InList(shown[i]), QPoint(i % 2 ? 314 : 5, 10 + 65 * int(i / 2))) << what << " #" << i;
        EXPECT_EQ(List()->widget()->height(), shown.empty() ? 0 : 10 + 65 * int((shown.size() + 1) / 2)) << what;
    }

    bool Marked(const char* button, const char* selectedPicture)
    {
        return Find<TImage>(button)->Picture().cacheKey() == LoadResBitmap(QLatin1String(selectedPicture)).cacheKey();
    }
};

TEST_F(ListPointerTest, EveryShownTileTakesAClickOnItsTickBoxUnderEachFilter)
{
    DeliverKinds(150);
    struct Case {
        const char* button;
        std::size_t shown;
        bool tick; // what a click on each shown tile's box makes of it
    };
    // Ticked under "all", then unticked under each filter, then all ticked again.
    const Case cases[] = {{"Image1", 150, true},
                          {"Image4", 50, false},
                          {"Image2", 50, false},
                          {"Image3", 50, false},
                          {"Image1", 150, true}};
    for (const Case& c : cases) {
        ClickWindowAt(FilterButton(c.button));
        const std::vector<TRPartLayoutGroup*> shown = ShownTiles();
        ASSERT_EQ(shown.size(), c.shown) << c.button;
        ExpectGrid(shown, c.button);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QCheckBox* box = BoxOf(shown[i]);
            const QPoint at = InWindow(box, box->rect().center());
            ASSERT_EQ(QApplication::widgetAt(form->mapToGlobal(at)), box)
                << c.button << ": the box of shown tile #" << i << " (" << shown[i]->RCaption().toStdString()
                << ") is covered";
            ClickWindowAt(at);
            EXPECT_EQ(shown[i]->RChecked(), c.tick) << c.button << " #" << i;
        }
    }
    for (std::size_t i = 0; i < 150; ++i)
        EXPECT_TRUE(Tile(i)->RChecked()) << i;
}

TEST_F(ListPointerTest, AFilterClickedRightAfterAnotherWins)
{
    DeliverKinds(600);
    // "video", and "music" before the window has painted the list again.
    ClickWindowAt(FilterButton("Image2"));
    PostClickAt(FilterButton("Image3"));
    QCoreApplication::processEvents();

    const std::vector<TRPartLayoutGroup*> shown = ShownTiles();
    ASSERT_EQ(shown.size(), 200u);
    for (TRPartLayoutGroup* tile : shown)
        EXPECT_EQ(tile->RFileType(), TRFileType::RFTMusic) << tile->RCaption().toStdString();
    ExpectGrid(shown, "music after video");
    EXPECT_TRUE(Marked("Image3", "1psd_03_07_2")) << "music is marked";
    EXPECT_FALSE(Marked("Image2", "1psd_03_05_2")) << "video is not";

    // Every shown tile still takes its tick.
    QCheckBox* box = BoxOf(shown.back());
    ClickWindowAt(InWindow(box, box->rect().center()));
    EXPECT_TRUE(shown.back()->RChecked());
}

TEST_F(ListPointerTest, TilesFarDownShowAndTakeClicksAsTheWheelBringsThemIntoView)
{
    // The filters make the pass put away the groups far from the view; the wheel then brings
    // every row into view, and each tile there must be on screen and take a click.
    HideUpdatePanel();
    DeliverKinds(600);
    ClickWindowAt(FilterButton("Image2"));
    ClickWindowAt(FilterButton("Image1"));
    const std::vector<TRPartLayoutGroup*> shown = ShownTiles();
    ASSERT_EQ(shown.size(), 600u);
    ExpectGrid(shown, "all after video");
    QScrollBar* bar = List()->verticalScrollBar();
    std::size_t clicked = 0;
    for (int turns = 0;; ++turns) {
        ASSERT_LT(turns, 2000) << "the wheel never reached the bottom";
        const QRect view(QPoint(0, bar->value()), List()->viewport()->size());
        for (TRPartLayoutGroup* tile : shown) {
            if (!view.contains(tile->Cell()))
                continue;
            ASSERT_TRUE(OnScreen(tile)) << tile->RCaption().toStdString() << " at " << bar->value();
            QCheckBox* box = tile->CheckBox();
            const QPoint at = InWindow(box, box->rect().center());
            ASSERT_EQ(QApplication::widgetAt(form->mapToGlobal(at)), box) << tile->RCaption().toStdString();
            if (!tile->RChecked()) {
                ClickWindowAt(at);
                ASSERT_TRUE(tile->RChecked()) << tile->RCaption().toStdString();
                ++clicked;
            }
        }
        if (bar->value() == bar->maximum())
            break;
        WheelDownOverList();
    }
    EXPECT_EQ(clicked, shown.size());
}

TEST_F(ListPointerTest, OnlyTilesNearTheViewHaveWidgetsAndAMenuKeepsItsTile)
{
    DeliverNumbered(2000);
    QScrollBar* bar = List()->verticalScrollBar();
    const auto widgets = [&] { return form->findChildren<TTileWidget*>().size(); };
    // A view holds 14 tiles; one view's height above and below it are ready too.
    EXPECT_LE(widgets(), 60);
    EXPECT_EQ(Tile(1999)->Widget(), nullptr);

    // While its menu is open, a tile keeps its widget wherever the list goes; the menu acts on it.
    TRPartLayoutGroup* tile = Tile(1);
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        bar->setValue(bar->maximum());
        EXPECT_NE(tile->Widget(), nullptr);
        EXPECT_TRUE(OnScreen(Tile(1999)));
        menu->findChild<QAction*>(QStringLiteral("TickAction"))->trigger();
        menu->close();
        acted = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            List()->widget()->mapToGlobal(InList(tile) + QPoint(5, 5)));
    QApplication::sendEvent(tile->CaptionLabel(), &event);
    ASSERT_TRUE(acted);
    EXPECT_TRUE(tile->RChecked());
    EXPECT_EQ(Tile(1998)->RChecked(), false) << "the widget the tile kept showed no other";

    // Closed, the menu lets the tile go; back in view it shows its tick on whichever widget.
    bar->setValue(bar->maximum() - 65);
    EXPECT_EQ(tile->Widget(), nullptr);
    EXPECT_LE(widgets(), 60);
    for (TRPartLayoutGroup* far : {Tile(1998), Tile(1999)})
        EXPECT_FALSE(BoxOf(far)->isChecked());
    bar->setValue(0);
    EXPECT_TRUE(BoxOf(tile)->isChecked());
    EXPECT_FALSE(BoxOf(Tile(0))->isChecked());
}
