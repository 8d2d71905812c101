// The window's side of a search: starting it, result batches turned into tiles on a two-column
// grid, the category filter, unticking and the offer of further pages at the bottom of the list.
#include "MainFormFixture.h"

#include "platform/CodePage.h"
#include "results/Panel.h"
#include "results/SkinPixmap.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Sends the event straight to the target's handler, so Qt does no hit-testing and the caller
// decides which widget sees the wheel. The call is synchronous: the scroll position and any
// question can be checked right after it. The delta is in Qt's angle units, 120 to a notch, and a
// negative one scrolls down.
void Wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(MainFormTest, ThreeResultsFillTheGridFromTheTopLeft)
{
    SearchTotalCount = 3;
    SendThreadOver(TSearchPassCode::ProgressStart, 3);
    TSearchObj* first = Record(QStringLiteral("第一个 Movie.avi"), Link(QStringLiteral("a")), QStringLiteral("/d/1"));
    DeliverBatch({first, Record(QStringLiteral("b.mp3")), Record(QStringLiteral("c.rar"))});

    ASSERT_EQ(form->RPartList().size(), 3u);
    EXPECT_EQ(InList(Tile(0)), QPoint(5, 10));
    EXPECT_EQ(InList(Tile(1)), QPoint(314, 10));
    EXPECT_EQ(InList(Tile(2)), QPoint(5, 75));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(OnScreen(Tile(i))) << i;

    TRPartLayoutGroup* tile = Tile(0);
    EXPECT_EQ(tile->RCaption(), QStringLiteral("第一个 Movie.avi"));
    EXPECT_EQ(tile->RFileType(), TRFileType::RFTVideo);
    EXPECT_EQ(tile->RSize(), QStringLiteral("文件大小：1.00 MB "));
    EXPECT_EQ(tile->RStatus(), QString());
    EXPECT_EQ(tile->EMuleAddr(), Link(QStringLiteral("a")));
    EXPECT_EQ(tile->RSearchUrl(), QStringLiteral("/d/1"));
    EXPECT_EQ(tile->RData(), first);
    EXPECT_TRUE(static_cast<bool>(tile->OnDownLoadClick()));
    EXPECT_TRUE(List()->isAncestorOf(tile->Widget()));
    EXPECT_EQ(Tile(1)->RFileType(), TRFileType::RFTMusic);

    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到3个资源"));
    EXPECT_TRUE(Shown(Find("Lbl_SearchResult")));
    EXPECT_FALSE(Shown(Find("pnl_LoadRPart")));
    EXPECT_TRUE(Shown(List()));
    EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 3);
    EXPECT_TRUE(Find("SearchButtonPanel")->isEnabled());
}

TEST_F(MainFormTest, SearchStartsAFirstPassWithTrimmedCodePageKeywords)
{
    // A previous search with results, a ticked tile and the hint shown.
    DeliverNumbered(4);
    Find("lbl_MaxLimitHint")->show();
    form->findChild<TImage*>(QStringLiteral("Image2"))->OnClick(nullptr);
    SearchTotalCount = 44;
    SearchCurPage = 7;
    SearchPassCount = 2;
    SearchMaxPage = 5;
    HandOverCount = -3;

    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral(" \t中文 abc  "));
    form->SearchButtonPanelClick();

    ASSERT_EQ(firstPasses.size(), 1u);
    EXPECT_EQ(firstPasses[0].keyWords, ToAnsi(QStringLiteral("中文 abc")));
    EXPECT_EQ(firstPasses[0].mainHandle, form->Handle());
    EXPECT_EQ(SearchTotalCount, 0);
    EXPECT_EQ(SearchCurPage, 1);
    EXPECT_EQ(SearchPassCount, 0);
    EXPECT_EQ(SearchMaxPage, 0);
    EXPECT_EQ(SearchPerPageCount, 10);
    EXPECT_EQ(HandOverCount, 0);
    EXPECT_EQ(SearchResultList->Count(), 0u) << "the previous records are freed";
    EXPECT_TRUE(form->RPartList().empty());
    EXPECT_TRUE(Shown(Find("pnl_LoadRPart")));
    EXPECT_FALSE(Shown(Find("lbl_MaxLimitHint")));
    EXPECT_FALSE(Shown(Find("Lbl_SearchResult")));
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到%s个资源"));
    EXPECT_FALSE(SearchButtonSearches());
    EXPECT_TRUE(form->SearchButtonStops()) << "the button is the pass's stop control";
    EXPECT_EQ(Find<TImage>("Image2")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_03_05")).cacheKey())
        << "no category marked";

    // Enter while the search is being started does nothing; nor do the filters.
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Return);
    EXPECT_EQ(firstPasses.size(), 1u);
    form->Image3Click();
    EXPECT_EQ(Find<TImage>("Image3")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_03_07")).cacheKey());

    // The pass reports its total, then its batch; a later pass leaves the label alone.
    SearchTotalCount = 12;
    SendThreadOver(TSearchPassCode::ProgressStart, 12);
    EXPECT_FALSE(Shown(List()));
    EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->maximum(), 12);
    EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到12个资源"));
    DeliverNumbered(10);
    EXPECT_TRUE(Shown(List()));
    EXPECT_TRUE(Find("SearchButtonPanel")->isEnabled());
    SearchTotalCount = 99;
    SendThreadOver(TSearchPassCode::ProgressStart, 100);
    EXPECT_EQ(Find<QLabel>("Lbl_SearchResult")->text(), QStringLiteral("共搜索到12个资源"));

    // Enter starts a search again now.
    SendThreadOver(TSearchPassCode::PagesDone);
    QTest::keyClick(Find("SearchEdit"), Qt::Key_Enter);
    EXPECT_EQ(firstPasses.size(), 2u);
}

TEST_F(MainFormTest, SearchClickThatMayNotStart)
{
    DeliverNumbered(2);
    QLineEdit* edit = Find<QLineEdit>("SearchEdit");

    // The text is valid here, so the missing login is the sole reason that nothing starts, and it
    // is a silent one.
    LoggedIn = false;
    edit->setText(QStringLiteral("abc"));
    form->SearchButtonPanelClick();
    EXPECT_TRUE(firstPasses.empty());
    EXPECT_TRUE(infos.isEmpty()) << "not logged in: no message";

    LoggedIn = true;
    edit->clear();
    form->SearchButtonPanelClick();
    EXPECT_TRUE(firstPasses.empty());
    EXPECT_EQ(infos, QStringList{QStringLiteral("请填写搜索内容！")});
    EXPECT_EQ(form->RPartList().size(), 2u) << "previous results stay";

    // A field that is empty once trimmed is empty; Enter asks the same.
    for (const char* text : {"   ", " \t ", "\t\r\n"}) {
        // Emptied in each round, so the comparison proves exactly one message per key press and
        // not a collection from earlier rounds.
        infos.clear();
        edit->setText(QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(infos, QStringList{QStringLiteral("请填写搜索内容！")}) << text;
        EXPECT_TRUE(firstPasses.empty()) << text;
        EXPECT_EQ(form->RPartList().size(), 2u) << "the results stay: " << text;
    }
    // The counterpart to the blank texts: one character left after trimming is enough to start a
    // search.
    edit->setText(QStringLiteral(" a "));
    form->SearchButtonPanelClick();
    ASSERT_EQ(firstPasses.size(), 1u);
    EXPECT_EQ(firstPasses[0].keyWords, QByteArray("a"));
}

TEST_F(MainFormTest, ASearchThatHasNotYetCountedItsResultsShowsAnEmptyProgressBar)
{
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("x"));
    QTest::mouseClick(Find("SearchButtonPanel"), Qt::LeftButton);
    auto* bar = Find<QProgressBar>("ProgressBar1");
    ASSERT_TRUE(Shown(bar));
    EXPECT_EQ(bar->maximum(), 0);

    // An empty bar of the same kind, not the busy animation a range of 0 to 0 would draw.
    QProgressBar empty;
    empty.setStyle(bar->style());
    empty.setPalette(bar->palette());
    empty.setFont(bar->font());
    empty.setTextVisible(bar->isTextVisible());
    empty.resize(bar->size());
    empty.setRange(0, 1);
    empty.setValue(0);
    EXPECT_EQ(bar->grab().toImage().convertToFormat(QImage::Format_RGB32),
              empty.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(MainFormTest, FailureAndNothingFoundShowTheirBoxesAndFreeTheButton)
{
    struct Case {
        TSearchPassCode code;
        const char* box;
    };
    // What the window shows while the box is open: the box comes before the window is freed.
    struct WhileBoxOpen {
        bool panelShown = false;
        bool buttonEnabled = true;
    } whileOpen;
    SetMessageBoxHandler([&](QWidget*, const QString& text, const QString&, TMsgIcon, QMessageBox::StandardButtons) {
        infos << text;
        whileOpen = {Shown(Find("pnl_LoadRPart")), SearchButtonSearches()};
        return QMessageBox::Ok;
    });
    for (const Case& c : {Case{TSearchPassCode::Failed, "搜索出现错误！请重新搜索！"},
                          Case{TSearchPassCode::NothingFound, "尚未搜索到资源请换关键字重新搜索！"}}) {
        infos.clear();
        Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("x"));
        QTest::mouseClick(Find("SearchButtonPanel"), Qt::LeftButton);
        ASSERT_FALSE(firstPasses.empty());
        SendThreadOver(TSearchPassCode::ProgressStart, 10);
        SendThreadOver(c.code);
        EXPECT_EQ(infos, QStringList{QString::fromUtf8(c.box)});
        EXPECT_TRUE(whileOpen.panelShown) << c.box;
        EXPECT_FALSE(whileOpen.buttonEnabled) << c.box;
        EXPECT_FALSE(Shown(Find("pnl_LoadRPart")));
        EXPECT_TRUE(SearchButtonSearches());
        EXPECT_TRUE(static_cast<bool>(Find<TPanel>("SearchButtonPanel")->OnClick));
        EXPECT_FALSE(Shown(List())) << "the list stays hidden until the next search";
    }
    infos.clear();
    SendThreadOver(TSearchPassCode::PagesDone);
    SendThreadOver(77);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(MainFormTest, EachFilterShowsExactlyItsTilesAndMarksItsButton)
{
    // The upper-case MKV checks that kinds ignore letter case. The name without an extension
    // belongs with the archives under Image4.
    const QStringList names = {QStringLiteral("a.avi"), QStringLiteral("b.mp3"),  QStringLiteral("c.zip"),
                               QStringLiteral("d.MKV"), QStringLiteral("e.flac"), QStringLiteral("f")};
    std::vector<TSearchObj*> records;
    for (const QString& n : names)
        records.push_back(Record(n));
    DeliverBatch(records);

    struct Case {
        const char* button;
        QStringList shown;
        const char* selected;
    };
    const char* normal[] = {"1psd_03_03", "1psd_03_05", "1psd_03_07", "1psd_03_09"};
    // The filters follow one another without a reset, so each click also has to bring back tiles
    // that the previous one hid. Image1 comes last and must show all six again.
    const Case cases[] = {
        {"Image2", {QStringLiteral("a.avi"), QStringLiteral("d.MKV")}, "1psd_03_05_2"},
        {"Image3", {QStringLiteral("b.mp3"), QStringLiteral("e.flac")}, "1psd_03_07_2"},
        {"Image4", {QStringLiteral("c.zip"), QStringLiteral("f")}, "1psd_03_09_2"},
        {"Image1", names, "1psd_03_03_2"},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(Find(c.button), Qt::LeftButton);
        QStringList shown;
        std::vector<QPoint> places;
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (ListShows(tile)) {
                shown << tile->RCaption();
                places.push_back(InList(tile));
            }
        EXPECT_EQ(shown, c.shown) << c.button;
        // The cell follows from the position among the shown tiles, not from the index in the
        // whole list. Unfiltered, d.MKV is tile 3 at (314, 75); as the second video it moves up to
        // (314, 10).
        for (std::size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(places[i], QPoint(i % 2 ? 314 : 5, 10 + 65 * int(i / 2))) << c.button << " #" << i;
        // Checks all four buttons after each click, so a mark left on the previously chosen one
        // fails as well.
        for (int b = 0; b < 4; ++b) {
            const QString name = QStringLiteral("Image%1").arg(b + 1);
            const bool isClicked = name == QLatin1String(c.button);
            EXPECT_EQ(form->findChild<TImage*>(name)->Picture().cacheKey(),
                      LoadResBitmap(QLatin1String(isClicked ? c.selected : normal[b])).cacheKey())
                << c.button << " " << name.toStdString();
        }
    }
}

TEST_F(MainFormTest, ABatchDuringTheVideoFilterShowsAllItsTiles)
{
    DeliverBatch({Record(QStringLiteral("a.avi")), Record(QStringLiteral("b.zip"))});
    form->Image2Click();
    // The filter acts on the tiles present when it is clicked. Tiles that arrive later are shown
    // whatever their kind, while those already hidden stay hidden.
    DeliverBatch({Record(QStringLiteral("c.mp3")), Record(QStringLiteral("d.zip"))});
    EXPECT_TRUE(ListShows(Tile(0)));
    EXPECT_FALSE(ListShows(Tile(1)));
    EXPECT_TRUE(ListShows(Tile(2)));
    EXPECT_TRUE(ListShows(Tile(3)));
    // The hidden b.zip takes no cell. With a.avi in place 0, the new tiles get places 1 and 2,
    // which are (314, 10) and (5, 75).
    EXPECT_EQ(InList(Tile(2)), QPoint(314, 10));
    EXPECT_EQ(InList(Tile(3)), QPoint(5, 75));
    EXPECT_EQ(Find<TImage>("Image2")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_03_05_2")).cacheKey());
}

TEST_F(MainFormTest, LongListsKeepTheGridAcrossTileGroups)
{
    DeliverNumbered(130, QStringLiteral("avi"));
    DeliverNumbered(70, QStringLiteral("zip"));
    ASSERT_EQ(form->RPartList().size(), 200u);
    for (std::size_t i : {0u, 49u, 50u, 51u, 99u, 129u, 130u, 199u})
        EXPECT_EQ(InList(Tile(i)), QPoint(i % 2 ? 314 : 5, 10 + 65 * int(i / 2))) << i;
    EXPECT_EQ(List()->widget()->height(), 10 + 65 * 100);

    form->Image4Click(); // the 70 zip files, tiles 130 to 199
    for (std::size_t i = 130; i < 200; ++i)
        ASSERT_EQ(InList(Tile(i)), QPoint((i - 130) % 2 ? 314 : 5, 10 + 65 * int((i - 130) / 2))) << i;
    EXPECT_FALSE(ListShows(Tile(0)));
    EXPECT_EQ(List()->widget()->height(), 10 + 65 * 35);

    // Rendered, the list shows the same picture as one painted tile by tile.
    form->Image1Click();
    QImage shown = List()->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixel(5 + 100, 10 + 65 * 3 + 40), Tile(6)->Widget()->grab().toImage().pixel(100, 40));
}

TEST_F(MainFormTest, UntickClearsEveryTick)
{
    DeliverNumbered(5);
    Tile(0)->SetRChecked(true);
    Tile(3)->SetRChecked(true);
    QTest::mouseClick(Find("Image6"), Qt::LeftButton);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(Tile(i)->RChecked()) << i;
}

TEST_F(MainFormTest, WheelAtTheBottomOffersFurtherPagesOnlyWhenMoreAreThere)
{
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("first"));
    form->SearchButtonPanelClick();
    SearchTotalCount = 100;
    SendThreadOver(TSearchPassCode::ProgressStart, 30);
    DeliverNumbered(30); // 15 rows: 985 pixels in a list 445 high
    QScrollBar* bar = List()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->singleStep(), 40);

    Wheel(List()->viewport(), -120);
    EXPECT_EQ(bar->value(), 120);
    EXPECT_TRUE(questions.isEmpty());

    // The keywords are the field's text when the answer is given.
    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("  edited 中文 "));
    answerYes = false;
    for (int i = 0; i < 10 && questions.isEmpty(); ++i)
        Wheel(List()->viewport(), -120);
    EXPECT_EQ(questions, QStringList{QStringLiteral("是否继续搜索下一页？")});
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(nextPasses.empty());
    EXPECT_FALSE(NextPageBusy);

    // No is not asked again at the same bottom; leaving it and coming back asks again.
    Wheel(List()->viewport(), -120);
    EXPECT_EQ(questions.size(), 1);
    answerYes = true;
    Wheel(List()->viewport(), 120);
    Wheel(form.get(), -120); // over the window outside the list
    ASSERT_EQ(questions.size(), 2);
    ASSERT_EQ(nextPasses.size(), 1u);
    EXPECT_EQ(nextPasses[0].keyWords, ToAnsi(QStringLiteral("edited 中文")));
    EXPECT_EQ(nextPasses[0].mainHandle, form->Handle());
    EXPECT_TRUE(NextPageBusy);

    // While the pass runs, nothing more is offered, and a search click neither starts a search
    // nor frees the records the pass adds to.
    Wheel(List()->viewport(), -120);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(SearchButtonSearches());
    form->SearchButtonPanelClick();
    EXPECT_EQ(firstPasses.size(), 1u);
    EXPECT_EQ(SearchResultList->Count(), 30u);
    // The pass ends (code 1, then the thread clears the flag); the bottom offers again.
    SendThreadOver(TSearchPassCode::PagesDone);
    NextPageBusy = false;
    Wheel(List()->viewport(), -120);
    EXPECT_EQ(questions.size(), 3);

    // Scrolling up is no offer.
    Wheel(List()->viewport(), 120);
    EXPECT_EQ(questions.size(), 3);
}

TEST_F(MainFormTest, WheelOffersNothingWhenEverythingIsListedOrTheListCannotScroll)
{
    SearchTotalCount = 30;
    DeliverNumbered(30);
    for (int i = 0; i < 12; ++i)
        Wheel(List()->viewport(), -120);
    EXPECT_EQ(List()->verticalScrollBar()->value(), List()->verticalScrollBar()->maximum());
    EXPECT_TRUE(questions.isEmpty()) << "as many tiles as the total";

    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("x"));
    form->SearchButtonPanelClick();
    // Has to follow the click, which resets the total. Four tiles make two rows, 140 pixels in
    // all, so nothing can scroll and the wheel asks nothing although 50 exceeds 4.
    SearchTotalCount = 50;
    DeliverNumbered(4);
    for (int i = 0; i < 3; ++i)
        Wheel(List()->viewport(), -120);
    EXPECT_TRUE(questions.isEmpty()) << "a list that does not scroll";
}

// Only the vertical wheel scrolls the list and can ask for further pages: a tilt of the wheel,
// a sideways swipe and the empty events that open and close a swipe, at the bottom of a list
// that shows fewer results than the total, leave the list and ask nothing.
TEST_F(MainFormTest, OnlyTheVerticalWheelAtTheBottomAsksForFurtherPages)
{
    // Equal to the number of tiles for now, so that scrolling down to the bottom raises no
    // question. The total is raised once the bar is there.
    SearchTotalCount = 30;
    DeliverNumbered(30);
    QScrollBar* bar = List()->verticalScrollBar();
    const QPoint overList = InWindow(List(), List()->rect().center());
    for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i)
        WheelAt(overList, QPoint(0, -120));
    ASSERT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(questions.isEmpty());
    SearchTotalCount = 100; // the site reports more than the list shows

    answerYes = false;
    struct Case {
        const char* name;
        QPoint angle;
        Qt::ScrollPhase phase;
    };
    // The sideways swipe also has a small vertical part, 8 against 96, as real swipes do. The
    // larger sideways part decides, so it must not count as vertical scrolling.
    for (const Case& c :
         {Case{"tilt left", {120, 0}, Qt::NoScrollPhase}, Case{"tilt right", {-120, 0}, Qt::NoScrollPhase},
          Case{"sideways swipe", {-96, 8}, Qt::ScrollUpdate}, Case{"swipe begins", {0, 0}, Qt::ScrollBegin},
          Case{"swipe ends", {0, 0}, Qt::ScrollEnd}}) {
        WheelAt(overList, c.angle, c.phase);
        EXPECT_TRUE(questions.isEmpty()) << c.name;
        EXPECT_EQ(bar->value(), bar->maximum()) << c.name;
    }
    // The counter-check: a vertical notch at the same spot does ask, so the silence above comes
    // from the kind of event and not from the setup.
    WheelAt(overList, QPoint(0, -120));
    EXPECT_EQ(questions, QStringList{QStringLiteral("是否继续搜索下一页？")});
}

// While a pass runs the search button is drawn as its stop control, from the start of a search
// until its batch is made and while a next-pages pass runs; a click on it stops the pass, whose
// later messages change nothing, and the next click searches again.
TEST_F(MainFormTest, TheSearchButtonIsTheStopControlWhileAPassRuns)
{
    const QPoint button = CentreOf("SearchButtonPanel");
    const QRect picture(InWindow(Find("SearchButtonPanel"), QPoint(0, 0)), QSize(74, 30));
    const auto looks = [&](const char* resource) {
        // Inside the rounded corners the picture is opaque: the window shows it unchanged.
        const QImage shown = form->grab(picture).toImage();
        const QImage skin = LoadResBitmap(QLatin1String(resource)).toImage();
        for (const QPoint p : {QPoint(4, 15), QPoint(40, 8), QPoint(70, 25)})
            if (shown.pixel(p) != skin.pixel(p))
                return false;
        return true;
    };
    EXPECT_TRUE(looks("SearchButtonPanelBG"));
    EXPECT_FALSE(looks("SearchButtonPanelBGStop"));

    Find<QLineEdit>("SearchEdit")->setText(QStringLiteral("abc"));
    ClickAt(button);
    ASSERT_EQ(firstPasses.size(), 1u);
    EXPECT_TRUE(looks("SearchButtonPanelBGStop"));
    SearchTotalCount = 100;
    SendThreadOver(TSearchPassCode::ProgressStart, 30);
    EXPECT_TRUE(looks("SearchButtonPanelBGStop"));
    DeliverNumbered(30);
    EXPECT_TRUE(looks("SearchButtonPanelBG"));
    EXPECT_FALSE(firstPasses[0].stop->Stopped());

    // A next-pages pass, offered at the bottom of the list.
    for (int i = 0; i < 20 && nextPasses.empty(); ++i)
        WheelDownOverList();
    ASSERT_EQ(nextPasses.size(), 1u);
    EXPECT_TRUE(looks("SearchButtonPanelBGStop"));
    SendThreadOver(TSearchPassCode::PagesDone);
    EXPECT_TRUE(looks("SearchButtonPanelBG"));
    ClickAt(button);
    ASSERT_EQ(firstPasses.size(), 2u);

    // The stop: the pass's transfers are told to stop, the list is back at once.
    SendThreadOver(TSearchPassCode::ProgressStart, 30);
    EXPECT_FALSE(Shown(List()));
    ClickAt(button);
    EXPECT_TRUE(firstPasses[1].stop->Stopped());
    EXPECT_TRUE(looks("SearchButtonPanelBG"));
    EXPECT_TRUE(Shown(List()));
    EXPECT_FALSE(Shown(Find("pnl_LoadRPart")));
    // What it still reports is dropped (here its batch, its last message).
    DeliverNumbered(3);
    EXPECT_TRUE(form->RPartList().empty());
    EXPECT_TRUE(infos.isEmpty()) << infos.join(QLatin1Char('|')).toStdString();
    ClickAt(button);
    EXPECT_EQ(firstPasses.size(), 3u);
}

TEST_F(MainFormTest, TheListIsHiddenWhileABatchIsMadeAndShowsLaidOut)
{
    // When the list shows again, every tile of the batch is made and stands at its cell.
    constexpr int kTiles = 2000;
    SearchTotalCount = kTiles;
    SendThreadOver(TSearchPassCode::ProgressStart, kTiles);
    EXPECT_FALSE(Shown(List()));
    struct Watch : QObject {
        std::function<void()> shown;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                shown();
            return false;
        }
    } watch;
    std::vector<std::size_t> tilesWhenShown;
    bool laidOut = false;
    watch.shown = [&] {
        tilesWhenShown.push_back(form->RPartList().size());
        const TRPartControl* last = form->RPartList().empty() ? nullptr : form->RPartList().back();
        laidOut = last && last->Visible() && last->Cell().topLeft() == QPoint(314, 10 + 65 * (kTiles / 2 - 1));
    };
    List()->installEventFilter(&watch);
    DeliverNumbered(kTiles);
    List()->removeEventFilter(&watch);
    ASSERT_EQ(tilesWhenShown, std::vector<std::size_t>{kTiles});
    EXPECT_TRUE(laidOut);
    EXPECT_EQ(List()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(OnScreen(Tile(0)));
}
