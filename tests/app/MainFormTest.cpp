// The main window as a frame: its controls and their places, the skin it paints, fonts, timers,
// dragging by the caption strip and the caption buttons.
#include "MainFormFixture.h"

#include "platform/ModulePath.h"
#include "platform/UserMessages.h"
#include "platform/WindowPlacement.h"
#include "results/Panel.h"
#include "results/SkinPixmap.h"
#include "support/TestHelpers.h"
#include "update/UnitClientUpdateThread.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Builds the picture that the paint test expects. The pictures are drawn in list order at their
// own size, so a later one covers an earlier one where they overlap.
QImage Compose(std::initializer_list<std::pair<QPoint, const char*>> pictures)
{
    QImage image(950, 650, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. With a fixed background, the places no picture covers
    // have a known colour.
    image.fill(Qt::black);
    QPainter p(&image);
    for (const auto& [at, name] : pictures)
        p.drawPixmap(at, LoadResBitmap(QLatin1String(name)));
    return image;
}

} // namespace

// Compares each control's rectangle in window coordinates and, separately, its direct parent. A
// control moved to another parent at the same visible spot therefore still fails.
TEST_F(MainFormTest, ControlsSitWhereTheLayoutPutsThem)
{
    // The rectangle is relative to the window, not to the parent. "Image6" is listed at (577,
    // 578), although it sits at (0, 0) inside its own panel.
    struct Place {
        const char* name;
        const char* parent;
        QRect inWindow;
    };
    // The panels tile the window without gaps, so a change to one size moves its neighbours.
    // Heights: 86 + 564 = 650. Widths: 697 + 253 = 950. Left column: 523 + 41 = 564. Right column:
    // 137 + 311 + 116 = 564.
    const Place places[] = {
        {"TopPanel", "TMainForm", {0, 0, 950, 86}},
        {"MinButtonPanel", "TopPanel", {876, 5, 14, 15}},
        {"CaptionPanel", "TopPanel", {-6, -10, 876, 45}},
        {"MaxButtonPanel", "TopPanel", {903, 5, 14, 15}},
        {"SearchEdit", "TopPanel", {35, 45, 536, 30}},
        {"SearchButtonPanel", "TopPanel", {576, 45, 74, 30}},
        {"CloseButtonPanel", "TopPanel", {919, 5, 26, 15}},
        {"LayoutPanel1", "TMainForm", {0, 86, 950, 564}},
        {"LayoutPanel2", "LayoutPanel1", {0, 86, 697, 564}},
        {"BottomPanel", "LayoutPanel2", {0, 609, 697, 41}},
        {"BodyPanel", "LayoutPanel2", {0, 86, 697, 523}},
        {"ShowPanel", "BodyPanel", {0, 86, 697, 523}},
        {"ScrollBox1", "ShowPanel", {22, 106, 658, 445}},
        {"pnl_BodyBottom", "ShowPanel", {0, 568, 697, 41}},
        {"pnl_BodyBottom_SelectAll", "pnl_BodyBottom", {577, 578, 40, 14}},
        {"Image6", "pnl_BodyBottom_SelectAll", {577, 578, 40, 14}},
        {"pnl_BodyBottomXLDownload", "pnl_BodyBottom", {623, 578, 57, 14}},
        {"Image7", "pnl_BodyBottomXLDownload", {623, 578, 57, 14}},
        {"pnl_LoadRPart", "ShowPanel", {163, 278, 335, 41}},
        {"Panel8", "pnl_LoadRPart", {163, 278, 335, 24}},
        {"ProgressBar1", "pnl_LoadRPart", {163, 302, 335, 17}},
        {"pnl_updateProcess", "ShowPanel", {197, 276, 265, 41}},
        {"RightPanel", "LayoutPanel1", {697, 86, 253, 564}},
        {"pnl_RightTop", "RightPanel", {697, 86, 253, 137}},
        {"Panel1", "pnl_RightTop", {714, 122, 40, 52}},
        {"Panel2", "pnl_RightTop", {775, 122, 40, 52}},
        {"Panel3", "pnl_RightTop", {836, 122, 40, 52}},
        {"Panel4", "pnl_RightTop", {897, 122, 40, 52}},
        {"Image1", "Panel1", {714, 122, 40, 52}},
        {"Image4", "Panel4", {897, 122, 40, 52}},
        {"pnl_RightClient", "RightPanel", {697, 223, 253, 311}},
        {"pnl_RightBottom", "RightPanel", {697, 534, 253, 116}},
        {"Panel5", "pnl_RightBottom", {697, 609, 253, 41}},
        {"Panel6", "pnl_RightBottom", {697, 534, 253, 75}},
    };
    EXPECT_EQ(form->size(), QSize(950, 650));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    for (const Place& place : places) {
        QWidget* w = Find(place.name);
        ASSERT_NE(w, nullptr);
        // mapTo adds up the offsets of all parents between the control and the window, so a
        // shifted container shows up as a failure in everything inside it as well.
        EXPECT_EQ(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()), place.inWindow) << place.name;
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(place.parent)) << place.name;
    }
    // Labels are checked by their top-left corner alone, so a text or font that changes their
    // extent does not fail the test.
    struct LabelPlace {
        const char* name;
        const char* parent;
        QPoint inWindow;
    };
    for (const LabelPlace& l : {LabelPlace{"lbl_MaxLimitHint", "pnl_BodyBottom", {479, 594}},
                                LabelPlace{"Lbl_SearchResult", "pnl_BodyBottom", {26, 576}},
                                LabelPlace{"lbl_CaptionVer", "Panel5", {809, 633}}}) {
        QLabel* label = Find<QLabel>(l.name);
        EXPECT_EQ(label->mapTo(form.get(), QPoint(0, 0)), l.inWindow) << l.name;
        EXPECT_EQ(label->parentWidget()->objectName(), QLatin1String(l.parent)) << l.name;
    }
    for (const char* hand :
         {"SearchButtonPanel", "CloseButtonPanel", "Image1", "Image2", "Image3", "Image4", "Image6", "Image7"})
        EXPECT_EQ(Find(hand)->cursor().shape(), Qt::PointingHandCursor) << hand;
}

TEST_F(MainFormTest, StartsCentredWithItsLabelsTimersAndFonts)
{
    // The test screen is narrower than the window: its top and right edges are on it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected position comes from PlaceWindow itself. The next two checks pin the outcome
    // without that helper: the top is not above the screen, and the right edges coincide, so the
    // surplus width hangs out on the left.
    EXPECT_EQ(form->pos(), PlaceWindow(screen, screen, form->size()));
    EXPECT_GE(form->geometry().top(), screen.top());
    EXPECT_EQ(form->geometry().right(), screen.right());

    EXPECT_FALSE(Shown(Find("pnl_LoadRPart")));
    EXPECT_FALSE(Shown(Find("lbl_MaxLimitHint")));
    EXPECT_FALSE(Shown(Find("Lbl_SearchResult")));
    EXPECT_TRUE(Shown(Find("pnl_updateProcess")));
    EXPECT_TRUE(Shown(List()));
    EXPECT_FALSE(Find("MaxButtonPanel")->isEnabled());
    EXPECT_EQ(Find<QLabel>("lbl_MaxLimitHint")->text(), QStringLiteral("单次下载资源数量太多！不能超过100个！"));
    EXPECT_EQ(Find<TPanel>("Panel8")->Caption(), QStringLiteral("资源搜索中请稍后……"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^当前版本：\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(Find<QLabel>("lbl_CaptionVer")->text())
                    .hasMatch())
        << Find<QLabel>("lbl_CaptionVer")->text().toStdString();

    // Both timers exist from the start but wait to be started. Intervals are in milliseconds.
    EXPECT_EQ(form->Timer_LoginShow()->objectName(), QStringLiteral("Timer_LoginShow"));
    EXPECT_EQ(form->Timer_LoginShow()->interval(), 100);
    EXPECT_FALSE(form->Timer_LoginShow()->isActive());
    EXPECT_EQ(form->Timer_SetFocus()->interval(), 500);
    EXPECT_FALSE(form->Timer_SetFocus()->isActive());

    EXPECT_EQ(form->font().family(), UiFontName);
    EXPECT_EQ(form->font().pointSize(), UiFontSize);
    // family() returns the family that was asked for, not the one the system found, so this holds
    // on a machine without Tahoma too.
    EXPECT_EQ(Find("SearchEdit")->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Find("lbl_MaxLimitHint")->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(Find("Lbl_SearchResult")->font().family(), UiFontName) << "follows the window";
}

// Renders the window with its children and compares chosen regions with a picture composed from
// the same skin parts. Both images are converted to one format first, so that equality depends on
// the colours and not on how the pixels are stored.
TEST_F(MainFormTest, PaintsTheSkinPicturesAtTheirPlaces)
{
    const QImage shown = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The logo comes last because it spans two backgrounds: it starts at y = 35 and is 87 high, so
    // it crosses the border at y = 86. The left picture ends at x = 696 and the right one starts
    // at 698, which leaves column 697 black here; the compared regions stay clear of it.
    const QImage expected = Compose({{{0, 0}, "TopPanelBG"},
                                     {{0, 86}, "LeftPanelBG"},
                                     {{698, 86}, "RightPanelBG"},
                                     {{876, 6}, "MinButtonPanelBG"},
                                     {{903, 6}, "MaxButtonPanelBG"},
                                     {{930, 6}, "CloseButtonPanelBG"},
                                     {{576, 45}, "SearchButtonPanelBG"},
                                     {{738, 35}, "LogoPanelBG"}})
                                .convertToFormat(QImage::Format_RGB32);
    // Regions where no control draws over the window's own painting.
    for (const QRect& r : {QRect(738, 35, 190, 87), QRect(576, 45, 74, 30), QRect(860, 0, 90, 30), QRect(0, 0, 400, 40),
                           QRect(0, 86, 20, 480), QRect(698, 240, 252, 120), QRect(698, 488, 252, 32)})
        EXPECT_TRUE(shown.copy(r) == expected.copy(r)) << r.x() << "," << r.y();

    // The filter and bottom buttons show their pictures.
    EXPECT_EQ(Find<TImage>("Image1")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_03_03")).cacheKey());
    // Equal cache keys mean that both pixmaps share the same data. The control must hold the very
    // picture that LoadResBitmap hands out; a copy with equal pixels but its own data would fail.
    EXPECT_EQ(Find<TImage>("Image4")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_03_09")).cacheKey());
    EXPECT_EQ(Find<TImage>("Image6")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_17")).cacheKey());
    EXPECT_EQ(Find<TImage>("Image7")->Picture().cacheKey(), LoadResBitmap(QStringLiteral("1psd_18")).cacheKey());
    // The point lies in "BottomPanel", which begins at y = 609, just below the end of the left
    // background picture (86 + 523).
    EXPECT_EQ(shown.pixel(50, 630), qRgb(255, 255, 255)) << "the bottom panel is opaque white";
}

TEST_F(MainFormTest, SkinPicturesHaveTheirSizes)
{
    // The layout relies on these sizes. The pictures of the bottom buttons fill their controls
    // exactly, while the filter pictures are 39 wide in controls of 40.
    const std::pair<const char*, QSize> sizes[] = {
        {"TopPanelBG", {950, 86}},
        {"LeftPanelBG", {697, 523}},
        {"RightPanelBG", {253, 564}},
        {"MinButtonPanelBG", {14, 15}},
        {"MaxButtonPanelBG", {14, 15}},
        {"CloseButtonPanelBG", {14, 15}},
        {"SearchButtonPanelBG", {74, 30}},
        {"LogoPanelBG", {190, 87}},
        {"1psd_03_03", {39, 52}},
        {"1psd_03_05", {39, 52}},
        {"1psd_03_07", {39, 52}},
        {"1psd_03_09", {39, 52}},
        {"1psd_03_03_2", {39, 52}},
        {"1psd_03_05_2", {39, 52}},
        {"1psd_03_07_2", {39, 52}},
        {"1psd_03_09_2", {39, 52}},
        {"1psd_17", {40, 14}},
        {"1psd_18", {57, 14}},
        {"1psd_01", {284, 65}},
        {"1psd_02", {284, 61}},
        {"1psd_03", {285, 70}},
        {"1psd_41", {19, 22}},
    };
    for (const auto& [name, size] : sizes)
        EXPECT_EQ(TMainForm::CreateBGBitmap(QLatin1String(name)).size(), size) << name;
    EXPECT_EQ(TMainForm::CreateBGBitmap(QStringLiteral("topPANELbg")).size(), QSize(950, 86)) << "any case";
    // An unknown name must raise an error and not yield an empty picture, which would leave a hole
    // in the skin unnoticed.
    EXPECT_THROW(TMainForm::CreateBGBitmap(QStringLiteral("NoSuchPicture")), ESkinError);
}

namespace {

// Delivers the event straight to the target, without hit-testing, and returns once it is handled.
// The argument buttons is the state after the event: a press includes its own button, a release
// leaves it out. The global position is worked out from where the widget is at the time of the
// call.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// Each case presses, moves and releases on the caption strip. The press is the same every time;
// only the buttons and modifiers carried by the move differ, so these decide whether the window
// follows.
TEST_F(MainFormTest, DragsByTheCaptionStripWithTheLeftButtonAlone)
{
    QWidget* caption = Find("CaptionPanel");
    struct Case {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        bool moves;
    };
    for (const Case& c : {Case{Qt::LeftButton, Qt::NoModifier, true}, Case{Qt::LeftButton, Qt::ControlModifier, false},
                          Case{Qt::RightButton, Qt::NoModifier, false},
                          Case{Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false}}) {
        // Puts the window back for each case, since the first one moves it. The start is then read
        // back instead of assumed.
        form->move(100, 80);
        const QPoint start = form->pos();
        const QPoint grip(200, 25);
        // Taken before the move, while the window is still at its start. At (100, 80), with the
        // strip at (-6, -10), the grip (200, 25) lies at (294, 95) on the screen, and the move
        // goes to (324, 135).
        const QPoint globalGrip = caption->mapToGlobal(grip);
        SendMouse(caption, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        // The move is given in screen coordinates that do not follow the window in this test.
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 40)), QPointF(globalGrip + QPoint(30, 40)),
                         Qt::NoButton, c.buttons, c.modifiers);
        QCoreApplication::sendEvent(caption, &move);
        SendMouse(caption, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
        // A drag shifts the window by exactly the pointer's way, here from (100, 80) to (130,
        // 120). In the other cases it must not move at all.
        EXPECT_EQ(form->pos(), c.moves ? start + QPoint(30, 40) : start) << int(c.buttons) << " " << int(c.modifiers);
    }
}

TEST_F(MainFormTest, CloseEndsTheProgramAtOnceAndMaximiseDoesNothing)
{
    // The maximise button is disabled, so the click has no effect.
    QTest::mouseClick(Find("MaxButtonPanel"), Qt::LeftButton);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(form->isMaximized());

    DeliverNumbered(3);
    // Tiles on show and a running search are the state in which a program might ask before
    // closing. The close button must end it without a box even then.
    SendThreadOver(TSearchPassCode::ProgressStart, 10); // a search under way
    QTest::mouseClick(Find("CloseButtonPanel"), Qt::LeftButton);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(infos.isEmpty()) << "no question, no box";
    EXPECT_TRUE(ApplicationTerminated());
}

TEST_F(MainFormTest, ShutdownClosesTheWindowAndEndsTheProgram)
{
    form->ShutdownApplication();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(terminations, 1);
}

// A staged update ends the client, also when its updater cannot be started.
TEST_F(MainFormTest, AStagedUpdateStartsTheUpdaterAndEndsTheProgram)
{
    QTemporaryDir dir;
    // UpdaterExePath is shared beyond this test, so its old value is kept here and put back at the
    // end.
    const QString savedUpdater = UpdaterExePath;
    UpdaterExePath = dir.filePath(QStringLiteral("TWAU.exe"));
    {
        // The inner block closes the file before the updater is started; Linux refuses to run a
        // program that is still open for writing.
        QFile updater(UpdaterExePath); // writes its arguments, one a line, beside itself
        ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and renames the file when it is complete. As soon
        // as args.txt exists, its whole content is there, so the wait below cannot see half of it.
        updater.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                      "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    }
    // The script needs the execute right to be started and the read right so that the shell can
    // read it.
    QFile::setPermissions(UpdaterExePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SendMessage(form->Handle(), UM_UPDATEPROCESS, kUpdateProcessWParam, UpdateStaged);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(terminations, 1);
    QFile args(dir.filePath(QStringLiteral("args.txt")));
    // The updater is a process of its own and may finish after the window has already closed, so
    // its output has to be waited for.
    ASSERT_TRUE(ProcessEventsUntil([&] { return args.exists(); }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Two arguments are expected, in this order: the program's folder, then the bare name of its
    // executable, each on its own line.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              GetModuleFolder() + QLatin1Char('\n') + QFileInfo(GetModuleFileName()).fileName() + QLatin1Char('\n'));

    // Once more, in a new window, without an updater.
    form = std::make_unique<TMainForm>();
    // With the file gone the start must fail, yet the program still ends: the count goes from 1 to
    // 2.
    QFile::remove(UpdaterExePath);
    SendMessage(form->Handle(), UM_UPDATEPROCESS, kUpdateProcessWParam, UpdateStaged);
    EXPECT_EQ(terminations, 2);
    UpdaterExePath = savedUpdater;
}

// The pointer over the caption buttons: the arrow over minimise, the hand over close.
TEST_F(MainFormTest, OnlyTheCloseButtonOfTheCaptionShowsTheHand)
{
    // The caption buttons lie beyond the right edge of the test's screen: the window's own
    // hit-testing finds the widget under each point.
    QWidget* minimise = form->childAt(CentreOf("MinButtonPanel"));
    // childAt returns the innermost visible child at the point, so a panel lying over the button
    // would be found instead and fail the checks below.
    QWidget* close = form->childAt(CentreOf("CloseButtonPanel"));
    ASSERT_EQ(minimise, Find("MinButtonPanel"));
    ASSERT_EQ(close, Find("CloseButtonPanel"));
    EXPECT_EQ(minimise->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MainFormTest, MinimiseButtonMinimises)
{
    QTest::mouseClick(Find("MinButtonPanel"), Qt::LeftButton);
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
}

TEST_F(MainFormTest, FocusTimerFocusesTheSearchFieldOnce)
{
    form->activateWindow();
    // Moves the focus away first, so that finding it in the search field afterwards is the timer's
    // doing.
    Find("Image1")->setFocus();
    form->Timer_SetFocus()->start();
    // The timer has to stop by itself after firing. If it kept running, it would pull the focus
    // back to the search field again and again. The limit of a minute is far above its 500 ms, for
    // slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Timer_SetFocus()->isActive(); }, 60000));
    EXPECT_TRUE(Find("SearchEdit")->hasFocus() || QApplication::focusWidget() == Find("SearchEdit"));
}

// Sends the reports as window messages, the way the staged update above arrives, and checks the
// status panel directly after each one, without processing events in between.
TEST_F(MainFormTest, UpdateReportsReachTheUpdateHandler)
{
    TPanel* status = Find<TPanel>("pnl_updateProcess");
    SendMessage(form->Handle(), UM_UPDATEPROCESS, kUpdateProcessWParam, UpdateCheckStarted);
    EXPECT_EQ(status->Caption(), TUpdateProcessHandler::CheckingText);
    EXPECT_TRUE(Shown(status));

    // When no update is needed, the panel is hidden and its text cleared, and the focus timer
    // starts; the test before this one shows what that timer does.
    SendMessage(form->Handle(), UM_UPDATEPROCESS, kUpdateProcessWParam, UpdateNotNeeded);
    EXPECT_FALSE(Shown(status));
    EXPECT_EQ(status->Caption(), QString());
    EXPECT_TRUE(form->Timer_SetFocus()->isActive()) << "the search field gets the focus next";
}
