// Sorting, narrowing, the shown count, the recent searches and the keyboard, driven as a user
// drives them: keys to the window's focus, clicks at window coordinates through Qt's hit-testing.
#include "MainFormFixture.h"

#include "platform/WindowPlacement.h"
#include "settings/RecentSearches.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

namespace {

struct TSized {
    const char* name;
    const char* size;
};

// Names and sizes of the list the tests sort and narrow; kinds by extension.
const TSized kList[] = {
    {"The Matrix 1999.avi", "文件大小：1.50 GB "}, {"matrix soundtrack.mp3", "文件大小：80.00 MB "},
    {"Inception.mkv", "文件大小：4.20 GB "},       {"the matrix reloaded.avi", "文件大小：700.00 MB "},
    {"notes.zip", "文件大小：12.00 KB "},          {"Matrix Revolutions.mkv", "文件大小：2.10 GB "},
    {"Hey Jude.ogg", "文件大小：5.00 MB "},        {"unknown size.avi", ""},
};

} // namespace

class ListToolsTest : public MainFormTest {
protected:
    void DeliverList()
    {
        std::vector<TSearchObj*> records;
        int i = 0;
        for (const TSized& r : kList) {
            TSearchObj* record =
                Record(QString::fromUtf8(r.name), Link(QString::number(i)), QStringLiteral("/d/%1").arg(i));
            record->Size = QString::fromUtf8(r.size);
            records.push_back(record);
            ++i;
        }
        DeliverBatch(records);
    }

    void Activate()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowWaitMs));
    }

    // Clicks a control and presses keys in it, as the window system delivers them.
    void ClickInto(const char* name)
    {
        ClickAt(CentreOf(name));
        ASSERT_TRUE(Find(name)->hasFocus()) << name;
    }
    void Type(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, form->windowHandle(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form->windowHandle(), key, modifiers);
    }
    // Picks entry index of a drop-down list with the keyboard: Home, then Down as often.
    void Choose(const char* box, int index)
    {
        ClickAt(CentreOf(box));
        QComboBox* combo = Find<QComboBox>(box);
        if (combo->view()->isVisible())
            Key(Qt::Key_Escape); // the click opened the list: the keys go to the box itself
        ASSERT_TRUE(combo->hasFocus()) << box;
        Key(Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            Key(Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index) << box;
    }

    // The names of the shown tiles in reading order: by their place in the list.
    QStringList ShownNames() const
    {
        std::vector<TRPartLayoutGroup*> shown = ShownTiles();
        std::sort(shown.begin(), shown.end(), [this](TRPartLayoutGroup* a, TRPartLayoutGroup* b) {
            const QPoint pa = InList(a), pb = InList(b);
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList names;
        for (TRPartLayoutGroup* tile : shown)
            names << tile->RCaption();
        return names;
    }

    // Every shown tile sits in a cell of the two-column grid, and its tick box takes a click.
    void ExpectShownTilesClickable(const char* step)
    {
        for (TRPartLayoutGroup* tile : ShownTiles()) {
            QCheckBox* box = BoxOf(tile);
            const QPoint at = InWindow(box, box->rect().center());
            ASSERT_EQ(WidgetAt(at), box) << step << ": the box of " << tile->RCaption().toStdString() << " is covered";
            const bool before = tile->RChecked();
            ClickAt(at);
            EXPECT_NE(tile->RChecked(), before) << step << ": " << tile->RCaption().toStdString();
            ClickAt(at);
            EXPECT_EQ(tile->RChecked(), before) << step;
        }
    }

    QString ShownCountText() const
    {
        QLabel* label = Find<QLabel>("lbl_ShownCount");
        return Shown(label) ? label->text() : QString();
    }
};

TEST_F(ListToolsTest, SortingReordersTheGridAndKeepsEveryTileClickable)
{
    Activate();
    DeliverList();
    struct Case {
        int entry;
        QStringList expected;
    };
    const Case cases[] = {
        {2,
         {"Inception.mkv", "Matrix Revolutions.mkv", "The Matrix 1999.avi", "the matrix reloaded.avi",
          "matrix soundtrack.mp3", "Hey Jude.ogg", "notes.zip", "unknown size.avi"}},
        {3,
         {"notes.zip", "Hey Jude.ogg", "matrix soundtrack.mp3", "the matrix reloaded.avi", "The Matrix 1999.avi",
          "Matrix Revolutions.mkv", "Inception.mkv", "unknown size.avi"}},
        {1,
         {"Hey Jude.ogg", "Inception.mkv", "Matrix Revolutions.mkv", "matrix soundtrack.mp3", "notes.zip",
          "The Matrix 1999.avi", "the matrix reloaded.avi", "unknown size.avi"}},
        {4,
         {"The Matrix 1999.avi", "Inception.mkv", "the matrix reloaded.avi", "Matrix Revolutions.mkv",
          "unknown size.avi", "matrix soundtrack.mp3", "Hey Jude.ogg", "notes.zip"}},
        {0,
         {"The Matrix 1999.avi", "matrix soundtrack.mp3", "Inception.mkv", "the matrix reloaded.avi", "notes.zip",
          "Matrix Revolutions.mkv", "Hey Jude.ogg", "unknown size.avi"}},
    };
    for (const Case& c : cases) {
        Choose("SortBox", c.entry);
        EXPECT_EQ(ShownNames(), c.expected) << "sort entry " << c.entry;
        ExpectShownTilesClickable("sorted");
        EXPECT_EQ(ShownCountText(), QString()) << "nothing hidden";
    }
}

TEST_F(ListToolsTest, ANextBatchArrivesInItsPlaceInASortedList)
{
    Activate();
    DeliverList();
    Choose("SortBox", 2); // largest first
    TSearchObj* huge = Record(QStringLiteral("huge.iso"), Link(QStringLiteral("h")), QStringLiteral("/d/h"));
    huge->Size = QStringLiteral("文件大小：9.00 GB ");
    TSearchObj* tiny = Record(QStringLiteral("tiny.txt"), Link(QStringLiteral("t")), QStringLiteral("/d/t"));
    tiny->Size = QStringLiteral("文件大小：1 Byte(s) ");
    DeliverBatch({huge, tiny});
    const QStringList names = ShownNames();
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.first(), QStringLiteral("huge.iso"));
    EXPECT_EQ(names.at(8), QStringLiteral("tiny.txt"));
    EXPECT_EQ(names.last(), QStringLiteral("unknown size.avi"));
    ExpectShownTilesClickable("after the batch");
}

TEST_F(ListToolsTest, NarrowingByWordsAndSizeWithTheCategoryAndTheShownCount)
{
    Activate();
    DeliverList();
    ClickInto("NarrowEdit");
    Type(QStringLiteral("MATRIX"));
    EXPECT_EQ(ShownNames(), (QStringList{"The Matrix 1999.avi", "matrix soundtrack.mp3", "the matrix reloaded.avi",
                                         "Matrix Revolutions.mkv"}));
    EXPECT_EQ(ShownCountText(), QStringLiteral("显示 4 个"));
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到%s个资源")) << "the total stays";
    ExpectShownTilesClickable("words");

    ClickInto("NarrowEdit"); // the clicks on the tiles took the focus
    Key(Qt::Key_End);
    Type(QStringLiteral(" the"));
    EXPECT_EQ(ShownNames(), (QStringList{"The Matrix 1999.avi", "the matrix reloaded.avi"})) << "every word must be in";

    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Choose("SizeRangeBox", 3); // 1 - 4 GB
    EXPECT_EQ(ShownNames(), (QStringList{"The Matrix 1999.avi", "Matrix Revolutions.mkv"}));
    EXPECT_EQ(ShownCountText(), QStringLiteral("显示 2 个"));

    ClickAt(CentreOf("Image2")); // video
    EXPECT_EQ(ShownNames(), (QStringList{"The Matrix 1999.avi", "Matrix Revolutions.mkv"}));
    Choose("SizeRangeBox", 0);
    EXPECT_EQ(ShownNames(), (QStringList{"The Matrix 1999.avi", "the matrix reloaded.avi", "Matrix Revolutions.mkv"}));
    ExpectShownTilesClickable("words and video");

    // Ctrl+F goes back to the field, Esc empties it: the category alone again.
    ClickAt(CentreOf("ScrollBox1"));
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Find("NarrowEdit")->hasFocus());
    Key(Qt::Key_Escape);
    EXPECT_EQ(Find<QLineEdit>("NarrowEdit")->text(), QString());
    EXPECT_EQ(ShownNames().size(), 5) << "the five videos";
    ClickAt(CentreOf("Image1"));
    EXPECT_EQ(ShownNames().size(), 8);
    EXPECT_EQ(ShownCountText(), QString());

    // The field's clear button shows while it holds text, and a click on it empties it.
    const auto clearButton = [this]() -> QWidget* {
        for (QToolButton* button : Find("NarrowEdit")->findChildren<QToolButton*>())
            if (Shown(button))
                return button;
        return nullptr;
    };
    EXPECT_EQ(clearButton(), nullptr);
    ClickInto("NarrowEdit");
    Type(QStringLiteral("notes"));
    EXPECT_EQ(ShownNames(), QStringList{"notes.zip"});
    QWidget* clear = clearButton();
    ASSERT_NE(clear, nullptr);
    ClickAt(InWindow(clear, clear->rect().center()));
    EXPECT_EQ(Find<QLineEdit>("NarrowEdit")->text(), QString());
    EXPECT_EQ(ShownNames().size(), 8);
    EXPECT_EQ(clearButton(), nullptr);
}

TEST_F(ListToolsTest, KeyboardMovesInReadingOrderTicksAndHandsOver)
{
    Activate();
    DeliverList();
    Choose("SortBox", 1); // by name
    // Ctrl+A ticks the shown tiles only.
    ClickInto("NarrowEdit");
    Type(QStringLiteral("matrix"));
    ClickAt(CentreOf("ScrollBox1"));
    Key(Qt::Key_A, Qt::ControlModifier);
    int ticked = 0;
    for (TRPartLayoutGroup* tile : form->RPartList()) {
        EXPECT_EQ(tile->RChecked(), tile->RCaption().contains(QStringLiteral("matrix"), Qt::CaseInsensitive))
            << tile->RCaption().toStdString();
        ticked += tile->RChecked();
    }
    EXPECT_EQ(ticked, 4);
    Find<QLineEdit>("NarrowEdit")->setFocus();
    Key(Qt::Key_Escape);
    for (TRPartLayoutGroup* tile : form->RPartList())
        tile->SetRChecked(false);

    auto focused = [&] {
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (HasFocus(tile))
                return tile->RCaption();
        return QString();
    };
    const QStringList names = ShownNames();
    TRPartLayoutGroup* first = nullptr;
    for (TRPartLayoutGroup* tile : form->RPartList())
        if (tile->RCaption() == names.first())
            first = tile;
    ASSERT_NE(first, nullptr);
    ClickAt(InWindow(first->CheckBox(), first->CheckBox()->rect().center()));
    ASSERT_EQ(focused(), names.at(0));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected; // index in reading order
    };
    const Step steps[] = {{Qt::Key_Right, {}, 1},
                          {Qt::Key_Down, {}, 3},
                          {Qt::Key_Down, {}, 5},
                          {Qt::Key_Left, {}, 4},
                          {Qt::Key_Up, {}, 2},
                          {Qt::Key_Tab, {}, 3},
                          {Qt::Key_Tab, Qt::ShiftModifier, 2}};
    for (const Step& s : steps) {
        Key(s.key, s.modifiers);
        EXPECT_EQ(focused(), names.at(s.expected)) << "key " << s.key;
        // The focused tile alone wears the focus frame, and it covers none of its controls.
        for (TRPartLayoutGroup* tile : form->RPartList())
            EXPECT_EQ(tile->FocusMarked(), HasFocus(tile)) << tile->RCaption().toStdString();
    }
    // Space ticks the focused tile (the first click ticked the first one), Enter hands it over:
    // without a download manager here, the hand-off's box says so.
    Key(Qt::Key_Space);
    for (TRPartLayoutGroup* tile : form->RPartList())
        EXPECT_EQ(tile->RChecked(), tile->RCaption() == names.at(2) || tile->RCaption() == names.at(0))
            << tile->RCaption().toStdString();
    infos.clear();
    Key(Qt::Key_Return);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.first().startsWith(QStringLiteral("您本机上尚未安装迅雷软件！")));
    ExpectShownTilesClickable("with a focused tile");
}

TEST_F(ListToolsTest, TheArrowKeysWalkANarrowedLongListToItsEnd)
{
    // Narrowing a long list puts away the groups far from the view; the focus still walks down
    // every row, and each tile it reaches is on screen under the pointer.
    Activate();
    HideUpdatePanel();
    std::vector<TSearchObj*> records;
    for (int i = 0; i < 400; ++i)
        records.push_back(Record(QStringLiteral("track %1 %2.mp3").arg(i).arg(i % 3 ? "beta" : "alpha")));
    DeliverBatch(records);
    ClickInto("NarrowEdit");
    Type(QStringLiteral("alpha"));
    const QStringList names = ShownNames();
    ASSERT_EQ(names.size(), 134);
    TRPartLayoutGroup* tile = Tile(0);
    ClickAt(InWindow(tile->CheckBox(), tile->CheckBox()->rect().center()));
    for (int row = 1; row < 67; ++row) {
        Key(Qt::Key_Down);
        tile = Tile(std::size_t(6 * row));
        ASSERT_TRUE(HasFocus(tile)) << "row " << row;
        const QPoint at = InWindow(tile->CheckBox(), tile->CheckBox()->rect().center());
        ASSERT_EQ(WidgetAt(at), tile->CheckBox()) << "row " << row;
    }
    EXPECT_EQ(tile->RCaption(), names.at(132));
}

TEST_F(ListToolsTest, RecentSearchesAreOfferedKeptInTheirFileAndCleared)
{
    SearchFor(QStringLiteral("matrix"));
    SendThreadOver(TSearchPassCode::NothingFound);
    SearchFor(QStringLiteral("jude"));
    SendThreadOver(TSearchPassCode::NothingFound);
    SearchFor(QStringLiteral("Matrix"));
    SendThreadOver(TSearchPassCode::NothingFound);
    EXPECT_EQ(form->RecentSearches().Items(), (QStringList{"Matrix", "jude", "matrix"}));
    QFile file(configDir.filePath(QStringLiteral("recent-searches.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Matrix\njude\nmatrix\n"));
    file.close();

    // Down in the emptied field opens the list; Down and Enter there search for the entry again.
    ClickInto("SearchEdit");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Down);
    QAbstractItemView* popup = Find<QLineEdit>("SearchEdit")->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->model()->rowCount(), 3);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_EQ(firstPasses.size(), 4u);
    EXPECT_EQ(firstPasses.back().keyWords, QByteArray("jude"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Find<QLineEdit>("SearchEdit")->text(), QStringLiteral("jude")) << "the field shows the search";
    EXPECT_EQ(form->RecentSearches().Items(), (QStringList{"jude", "Matrix", "matrix"}));

    // A new window of the same user finds them; clearing empties the list and the file.
    SendThreadOver(TSearchPassCode::NothingFound);
    form.reset();
    form = std::make_unique<TMainForm>();
    EXPECT_EQ(form->RecentSearches().Items(), (QStringList{"jude", "Matrix", "matrix"}));
    form->ClearRecentSearches();
    EXPECT_TRUE(form->RecentSearches().Items().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());
}

TEST_F(ListToolsTest, TheArrowKeysNeverMoveTheListSideways)
{
    // A click on a right-column tile's download button leaves the keys with the list itself.
    Activate();
    HideUpdatePanel();
    DeliverNumbered(40, QStringLiteral("avi"), true);
    QCoreApplication::processEvents();
    QWidget* content = List()->widget();
    EXPECT_LE(content->width(), List()->viewport()->width());
    const TRPartControl* tile = Tile(1);
    ASSERT_EQ(InList(tile), QPoint(314, 10));
    ClickAt(InWindow(tile, QPoint(274, 44)));
    ASSERT_EQ(infos.size(), 1) << "the hand-off ran";
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Left}) {
        Key(key);
        EXPECT_EQ(content->x(), 0) << "key " << key;
        EXPECT_EQ(List()->horizontalScrollBar()->maximum(), 0);
    }
}

// The sort order, the size range, the hiding of duplicates and the window's position come back
// in the next window of the same user; a position no screen shows any more is not taken.
TEST_F(ListToolsTest, SortSizeRangeAndPositionAreRestoredAfterARestart)
{
    Activate();
    Choose("SortBox", 2);
    Choose("SizeRangeBox", 1);
    ClickAt(CentreOf("HideDuplicatesBox"));
    ASSERT_TRUE(Find<QCheckBox>("HideDuplicatesBox")->isChecked());
    const QPoint placed = form->pos() + QPoint(40, 30);
    form->move(placed);
    ClickAt(CentreOf("CloseButtonPanel"));
    EXPECT_EQ(terminations, 1);
    ResetApplicationTerminated(); // as a new run of the program
    const QString fileName = configDir.filePath(QStringLiteral("window-choices.txt"));
    EXPECT_EQ(QFile::permissions(fileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    form.reset();
    form = std::make_unique<TMainForm>();
    EXPECT_EQ(Find<QComboBox>("SortBox")->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>("SizeRangeBox")->currentIndex(), 1);
    EXPECT_TRUE(Find<QCheckBox>("HideDuplicatesBox")->isChecked());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form->pos(), PlaceWindow(area, QRect(placed, form->size()), form->size())) << "where it was, kept inside";
    // The restored choices rule the list.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), kWindowWaitMs));
    DeliverList();
    TSearchObj* again = Record(QStringLiteral("notes again.zip"), Link(QStringLiteral("4")));
    again->Size = QStringLiteral("文件大小：12.00 KB ");
    DeliverBatch({again});
    EXPECT_EQ(ShownNames(), (QStringList{"matrix soundtrack.mp3", "Hey Jude.ogg", "notes.zip"}))
        << "below 100 MB, largest first, without the duplicate";

    // A screen that is gone: the window is centred.
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("sort=1\nposition=-90000,-90000\n");
    file.close();
    form.reset();
    form = std::make_unique<TMainForm>();
    EXPECT_EQ(Find<QComboBox>("SortBox")->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>("SizeRangeBox")->currentIndex(), 0);
    EXPECT_FALSE(Find<QCheckBox>("HideDuplicatesBox")->isChecked());
    EXPECT_EQ(form->pos(), PlaceWindow(area, area, form->size())) << "centred";
}
