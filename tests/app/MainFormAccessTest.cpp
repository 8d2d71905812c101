// The main window for screen readers and the keyboard alone, and where windows open.
#include "MainFormFixture.h"

#include "platform/WindowPlacement.h"
#include "results/Panel.h"
#include "results/ResourcePartControl.h"
#include "support/AccessibleTree.h"

#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// Checks the pure placement arithmetic, with no window shown. The window is centred on the target,
// then moved to stay within the area. For the first case x is (1366 - 950) / 2 = 208 and y is (768
// - 650) / 2 = 59. Where the window is larger than the area, the top edge wins over the bottom and
// the right edge over the left, which keeps the caption and its buttons in reach: 800 - 950 gives
// x = -150.
TEST(WindowPlacement, CentredOnTheAvailableAreaWithCaptionAndButtonsInside)
{
    struct Case {
        const char* what;
        QRect area;
        QRect target; // empty: the area itself
        QSize size;
        QPoint expected;
    };
    const QSize mainWindow(950, 650);
    const Case cases[] = {
        {"fits", {0, 0, 1366, 768}, {}, mainWindow, {208, 59}},
        {"a panel at the top", {0, 27, 1366, 741}, {}, mainWindow, {208, 72}},
        {"too low: the top edge stays inside", {0, 0, 1024, 600}, {}, mainWindow, {37, 0}},
        {"too low under a panel", {0, 32, 1024, 568}, {}, mainWindow, {37, 32}},
        {"too wide and too high: top and right inside", {0, 0, 800, 600}, {}, mainWindow, {-150, 0}},
        {"a second screen", {1366, 0, 1024, 768}, {}, mainWindow, {1403, 59}},
        {"over the owner", {0, 0, 1366, 768}, {208, 59, 950, 650}, {433, 364}, {466, 202}},
        {"over an owner half off the screen", {0, 0, 1366, 768}, {1000, 500, 950, 650}, {433, 364}, {933, 404}},
        {"over an owner above the top", {0, 0, 1366, 768}, {100, -400, 950, 650}, {433, 364}, {358, 0}},
    };
    for (const Case& c : cases) {
        // A target left as {} is a null rectangle, so the window is centred on the area itself.
        // With an owner half off the screen, centring gives x = 1000 + 258 = 1258, and the area's
        // right edge pulls it back to 1366 - 433 = 933.
        const QRect target = c.target.isNull() ? c.area : c.target;
        EXPECT_EQ(PlaceWindow(c.area, target, c.size), c.expected) << c.what;
    }
}

// Drives the main window by keyboard. Keys go to the window and not to a chosen widget, so Qt
// itself routes them to whatever has the focus; a test therefore sets the focus first and reads it
// back through Focused.
class MainFormAccessTest : public MainFormTest {
protected:
    QWidget* Focused() const { return QApplication::focusWidget(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key), mods);
    }
    void FocusSearchField()
    {
        // Qt reports a focus widget only while one of its windows is active, so the window must be
        // active before any focus check means something. A failed assertion here leaves only this
        // helper, and the calling test runs on.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowWaitMs));
        Find("SearchEdit")->setFocus(Qt::TabFocusReason);
    }
};

TEST_F(MainFormAccessTest, EveryControlHasANameAndRoleInTheWindowsLanguage)
{
    const std::vector<TAccessibleControl> controls = ExpectEveryControlNamed(form.get());
    // The search field and the search button share one name, so the role is needed to tell them
    // apart.
    const TExpectedControl expected[] = {
        {"搜索", QAccessible::EditableText}, {"搜索", QAccessible::Button},     {"全部", QAccessible::Button},
        {"视频", QAccessible::Button},       {"音乐", QAccessible::Button},     {"其他", QAccessible::Button},
        {"全不选", QAccessible::Button},     {"批量下载", QAccessible::Button}, {"最小化", QAccessible::Button},
        {"关闭", QAccessible::Button},
    };
    ExpectControlsFound(controls, expected);
}

// Presses the close button through its accessibility action alone, with no mouse or key event. One
// press must ask for exactly one termination, which the fixture counts.
TEST_F(MainFormAccessTest, AScreenReaderPressesAPictureButton)
{
    const std::vector<TAccessibleControl> controls = InteractiveControls(form.get());
    const TAccessibleControl* close = FindControl(controls, QStringLiteral("关闭"), QAccessible::Button);
    ASSERT_NE(close, nullptr);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(close->object)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(terminations, 1);
}

TEST_F(MainFormAccessTest, TabVisitsThePictureButtonsInTheOrderOfTheLayout)
{
    FocusSearchField();
    // The walk starts in SearchEdit and the list ends with it, so the last Tab proves that the
    // order closes into a ring. No results are delivered here, which is why ScrollBox1 is followed
    // directly by Image6.
    const char* order[] = {"SearchButtonPanel",
                           "ScrollBox1",
                           "Image6",
                           "Image7",
                           "Image1",
                           "Image2",
                           "Image3",
                           "Image4",
                           "SortBox",
                           "NarrowEdit",
                           "SizeRangeBox",
                           "HideDuplicatesBox",
                           "MinButtonPanel",
                           "CloseButtonPanel",
                           "SearchEdit"};
    for (const char* name : order) {
        Key(Qt::Key_Tab);
        // Each step starts from where the last one ended, so the first wrong stop ends the test
        // instead of failing every later name as well.
        ASSERT_EQ(Focused(), Find(name)) << name << ", not "
                                         << (Focused() ? Focused()->objectName().toStdString() : "");
    }
    // The focus now stands on the last entry, index 14, so the way back begins at index 13,
    // CloseButtonPanel.
    for (int i = static_cast<int>(std::size(order)) - 2; i >= 0; --i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(Focused(), Find(order[i])) << order[i];
    }
}

// Recognises the selected category by its picture: each button is compared with the picture of its
// selected state. Selecting the second button must also take the first one out of that state.
TEST_F(MainFormAccessTest, SpaceAndEnterPressTheFocusedPictureButton)
{
    DeliverNumbered(3, QStringLiteral("mp3"));
    auto* music = Find<TImage>("Image3");
    auto* all = Find<TImage>("Image1");
    const QImage musicSelected = TMainForm::CreateBGBitmap(QStringLiteral("1psd_03_07_2")).toImage();
    const QImage allSelected = TMainForm::CreateBGBitmap(QStringLiteral("1psd_03_03_2")).toImage();
    FocusSearchField();
    music->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    EXPECT_EQ(music->Picture().toImage(), musicSelected);
    all->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    EXPECT_EQ(all->Picture().toImage(), allSelected);
    EXPECT_NE(music->Picture().toImage(), musicSelected);
    // A key with Ctrl is no press.
    Find("CloseButtonPanel")->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(terminations, 0);
    // Qt gives the keypad's Enter a key code of its own, apart from the Key_Return used above, so
    // it needs its own check.
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(terminations, 1);
}

TEST_F(MainFormAccessTest, TheFocusedPictureButtonIsFramed)
{
    FocusSearchField();
    auto* frame = form->findChild<QWidget*>(QStringLiteral("qf_focus_frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isVisible()); // a text field shows its own focus
    const QImage before = form->grab().toImage();
    QWidget* button = Find("Image7");
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(frame->isVisible());
    const QRect buttonInWindow(button->mapTo(form.get(), QPoint(0, 0)), button->size());
    // The frame has to reach at least two pixels beyond the button on every side.
    EXPECT_TRUE(frame->geometry().contains(buttonInWindow.adjusted(-2, -2, 2, 2)));
    // The frame is drawn on the skin around the button: black and white pixels, both there.
    const QImage after = form->grab().toImage();
    int black = 0, white = 0, changed = 0;
    const QRect ring = frame->geometry();
    // QRect's right and bottom are the last pixels inside, hence the <= and the bottom - 1. Two
    // rows at the top and two at the bottom are read, 4 * width samples in all, so each colour
    // must fill more than an eighth of them. The count of changed pixels shows that the lines were
    // not already part of the skin.
    for (int x = ring.left(); x <= ring.right(); ++x) {
        for (int y : {ring.top(), ring.top() + 1, ring.bottom() - 1, ring.bottom()}) {
            const QRgb pixel = after.pixel(x, y);
            black += pixel == qRgb(0, 0, 0);
            white += pixel == qRgb(255, 255, 255);
            changed += pixel != before.pixel(x, y);
        }
    }
    EXPECT_GT(black, ring.width() / 2);
    EXPECT_GT(white, ring.width() / 2);
    EXPECT_GT(changed, ring.width());
    // The frame takes no clicks: the button under its edge still does.
    EXPECT_EQ(WidgetAt(buttonInWindow.topLeft()), button);
    Find("SearchEdit")->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(frame->isVisible());
}

} // namespace

namespace {

// Adds lookups for result tiles to the keyboard helpers. Tiles are addressed by their place among
// those shown, which need not be their place in RPartList.
class TileAccessTest : public MainFormAccessTest {
protected:
    // The shown tile at place i of the list's order.
    TRPartLayoutGroup* Shown(std::size_t i) const
    {
        // A hidden tile is passed over even if its index matches. The result is null when fewer
        // tiles are shown, so a test has to deliver enough results before it uses the pointer.
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (tile->Visible() && tile->ShownIndex() == i)
                return tile;
        return nullptr;
    }
    QString FocusName() const
    {
        QWidget* w = Focused();
        if (!w)
            return QStringLiteral("(none)");
        // Tiles are asked first, so focus in a tile is reported by its caption instead of an
        // object name. Comparing text also lets a failed check print where the focus really went.
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (HasFocus(tile))
                return QStringLiteral("tile ") + tile->RCaption();
        return w->objectName();
    }
    // From the search field, Tab passes the search button and the list and reaches the first tile.
    void TabToFirstTile()
    {
        FocusSearchField();
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
    }
};

// Walks the accessibility tree of each tile in both directions, from item to child and from child
// back to parent, since a screen reader moves both ways. It then works one tile through the
// actions of its two children.
TEST_F(TileAccessTest, EachTileIsOneNamedItemWithItsTickBoxAndDownloadButton)
{
    DeliverNumbered(3, QStringLiteral("mp3"), true);
    ExpectEveryControlNamed(form.get());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Find("ScrollBox1"))->text(QAccessible::Description),
              QStringLiteral("3 个资源"));
    int tiles = 0;
    for (TRPartLayoutGroup* tile : form->RPartList()) {
        ASSERT_NE(tile->Widget(), nullptr);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(tile->Widget());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), tile->RCaption());
        const QString description = item->text(QAccessible::Description);
        EXPECT_TRUE(description.contains(tile->RSize()) && description.contains(QStringLiteral("音乐")))
            << description.toStdString();
        ASSERT_EQ(item->childCount(), 2);
        QAccessibleInterface* tick = item->child(0);
        QAccessibleInterface* download = item->child(1);
        EXPECT_EQ(tick->text(QAccessible::Name), QStringLiteral("选择"));
        EXPECT_EQ(tick->role(), QAccessible::CheckBox);
        EXPECT_EQ(tick->parent()->object(), tile->Widget());
        EXPECT_EQ(download->text(QAccessible::Name), QStringLiteral("下载"));
        EXPECT_EQ(download->role(), QAccessible::Button);
        EXPECT_EQ(download->parent()->object(), tile->Widget());
        EXPECT_EQ(item->indexOfChild(download), 1);
        ++tiles;
    }
    // Without this count the loop above would pass on an empty list.
    EXPECT_EQ(tiles, 3);
    // A screen reader ticks a tile and presses its download button: without a download manager
    // here, the hand-off's box says so.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(Tile(0)->Widget());
    item->child(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Tile(0)->RChecked());
    // Drops earlier messages, so that the one counted below can only come from this press.
    infos.clear();
    item->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.first().startsWith(QStringLiteral("您本机上尚未安装迅雷软件！")));
}

TEST_F(TileAccessTest, TabReachesTheTilesRightAfterTheList)
{
    DeliverNumbered(3, QStringLiteral("mp3"));
    FocusSearchField();
    // The same walk as without results, but the three tiles now stand between ScrollBox1 and
    // Image6. The return begins at index 4, the third tile, because the focus is then on Image6.
    const QString order[] = {QStringLiteral("SearchButtonPanel"),
                             QStringLiteral("ScrollBox1"),
                             QStringLiteral("tile ") + Shown(0)->RCaption(),
                             QStringLiteral("tile ") + Shown(1)->RCaption(),
                             QStringLiteral("tile ") + Shown(2)->RCaption(),
                             QStringLiteral("Image6")};
    for (const QString& name : order) {
        Key(Qt::Key_Tab);
        ASSERT_EQ(FocusName(), name);
    }
    for (int i = static_cast<int>(std::size(order)) - 2; i >= 0; --i) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(FocusName(), order[i]);
    }
}

// Opens the menu from the second tile, not the first, so a menu tied to the first tile would be
// noticed. Both keys are tried in turn, and the second pass relies on the focus having returned to
// the tile after the first.
TEST_F(TileAccessTest, ShiftF10AndTheMenuKeyOpenTheFocusedTilesMenuAtTheTile)
{
    DeliverNumbered(3, QStringLiteral("mp3"));
    TabToFirstTile();
    Key(Qt::Key_Right);
    TRPartLayoutGroup* tile = Shown(1);
    ASSERT_TRUE(HasFocus(tile));
    QCursor::setPos(form->mapToGlobal(QPoint(5, 5))); // the mouse is elsewhere
    // Taken in screen coordinates because a popup's pos is in them too. The mouse was put near the
    // window's corner, so a menu opened at the pointer would fall outside this rectangle.
    const QRect tileOnScreen(tile->Widget()->mapToGlobal(QPoint(0, 0)), tile->Widget()->size());
    for (auto [key, mods] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QStringList entries;
        QPoint at;
        bool markedWithMenu = false;
        // The watcher must be running before the key is sent. The menu opens while Key is still at
        // work, and a menu that holds the event loop would keep Key from returning. The timer
        // reads what the test needs and closes the menu, and the checks follow once Key is back.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                at = menu->pos();
                markedWithMenu = tile->FocusMarked();
                for (QAction* action : menu->actions())
                    entries << action->text();
                menu->close();
            }
        });
        watch.start(10);
        Key(key, mods);
        watch.stop();
        EXPECT_TRUE(entries.contains(QStringLiteral("勾选"))) << "key " << key;
        EXPECT_TRUE(tileOnScreen.contains(at)) << "key " << key;
        EXPECT_TRUE(markedWithMenu) << "key " << key;
        EXPECT_TRUE(HasFocus(tile) && tile->FocusMarked());
    }
}

TEST_F(TileAccessTest, TheFocusedTileWearsABlackAndWhiteFrame)
{
    DeliverNumbered(2, QStringLiteral("mp3"));
    TabToFirstTile();
    TRPartLayoutGroup* tile = Shown(0);
    ASSERT_TRUE(tile->FocusMarked());
    const QImage image = tile->Widget()->grab().toImage();
    int black = 0, white = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Here the frame is part of the tile's own picture, so the tile is grabbed alone and its
        // two top and two bottom rows are read. Over half a row's worth of each colour must be
        // found among the four.
        for (int y : {0, 1, image.height() - 2, image.height() - 1}) {
            black += image.pixel(x, y) == qRgb(0, 0, 0);
            white += image.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_GT(black, image.width() / 2);
    EXPECT_GT(white, image.width() / 2);
    EXPECT_FALSE(Shown(1)->FocusMarked());
}

} // namespace
