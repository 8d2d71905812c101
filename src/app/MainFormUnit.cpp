// The main window as a frame: its controls, fonts and skin, dragging by the caption strip, the
// caption buttons, and the window procedure that receives the workers' messages.
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "platform/AppTerminate.h"
#include "platform/KeyboardButton.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/UserMessages.h"
#include "platform/WindowPlacement.h"
#include "results/Ed2kAgent.h"
#include "results/Panel.h"
#include "results/ResourcePartControl.h"
#include "results/SkinPixmap.h"
#include "results/TileGrid.h"
#include "settings/RecentSearches.h"
#include "settings/UnitGlobalVars.h"
#include "settings/WindowChoices.h"
#include "update/Init7z.h"
#include "update/Relaunch.h"
#include "util/FileVersion.h"
#include "util/UserFolders.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

// The window's font (UiFontName, UiFontSize), which its controls take unless they have their own.
QFont WindowFont()
{
    // The character set has no meaning for Qt's fonts: the face name and the size decide.
    QFont font(UiFontName);
    font.setPointSize(UiFontSize);
    return font;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TMainForm>())
{
    // Set before the controls exist, they are made with it: set afterwards, it would be handed
    // down to each of them again. InitFonts sets it again in its place of the creation order, then
    // without effect.
    setFont(WindowFont());
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(950, 650);
    FStarter = DefaultSearchThreadStarter();
    FCreateThunderAgent = CreateEd2kAgent;

    FTimerLoginShow = new QTimer(this);
    FTimerLoginShow->setObjectName(QStringLiteral("Timer_LoginShow"));
    FTimerLoginShow->setInterval(100);
    connect(FTimerLoginShow, &QTimer::timeout, this, &TMainForm::Timer_LoginShowTimer);
    FTimerSetFocus = new QTimer(this);
    FTimerSetFocus->setObjectName(QStringLiteral("Timer_SetFocus"));
    FTimerSetFocus->setInterval(500);
    connect(FTimerSetFocus, &QTimer::timeout, this, &TMainForm::Timer_SetFocusTimer);

    // The result list: white, no frame, 40 pixels per scroll step.
    ui->ScrollBox1->viewport()->setAutoFillBackground(true);
    QPalette white = ui->ScrollBox1->viewport()->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->ScrollBox1->viewport()->setPalette(white);
    ui->ScrollBox1->verticalScrollBar()->setSingleStep(40);
    ui->ScrollBox1->installEventFilter(this);
    ui->ScrollBox1->viewport()->installEventFilter(this);
    ui->ScrollBox1->verticalScrollBar()->installEventFilter(this);
    ui->SearchEdit->installEventFilter(this);

    ui->BottomPanel->SetOpaqueColor(Qt::white);
    ui->Panel8->SetCaption(QStringLiteral("资源搜索中请稍后……"));
    ui->pnl_LoadRPart->hide();
    ui->lbl_MaxLimitHint->hide();
    QPalette red = ui->lbl_MaxLimitHint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ui->lbl_MaxLimitHint->setPalette(red);

    // Creation, in the order the window has always done it.
    InitFonts();
    FGrid = std::make_unique<TTileGrid>(ui->ScrollBox1);
    // The keys of a tile's tick box (its focus) move between tiles and hand it over.
    // The tiles come in the Tab order right after the list; Tab reaches them through the list
    // (TabIntoTiles), not box by box.
    FGrid->SetOnWidgetMade([this](TTileWidget* widget) {
        QCheckBox* box = widget->CheckBox();
        box->installEventFilter(this);
        box->setFocusPolicy(Qt::ClickFocus);
        QWidget::setTabOrder(ui->ScrollBox1, box);
    });
    IniBG();
    // The update unpacks with the archive library; it is written beside the client (or checked
    // against the resource) at every start, whether or not the user logs in.
    Init7z();
    ui->Lbl_SearchResult->hide();
    ui->lbl_CaptionVer->setText(QStringLiteral("当前版本：") + GetFileVersionText(GetModuleFileName()));
    ui->lbl_CaptionVer->adjustSize();
    // The bottom bar tells a client that does not update itself where its updates come from.
    if (UpdatesFromPackageManager()) {
        ui->lbl_UpdateSource->setText(TUpdateProcessHandler::PackageManagerText);
        ui->lbl_UpdateSource->show();
    }

    FUpdateProcess = std::make_unique<TUpdateProcessHandler>(static_cast<IUpdateProcessView&>(*this));
    ConnectControls();
    ConnectListTools(); // places the window where it was last, or in the centre
    FHandle = RegisterWindowHandle(
        this, [this](UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
}

TMainForm::~TMainForm()
{
    // No worker may reach the window while it is taken apart.
    UnregisterWindowHandle(FHandle);
    ClearRPartList();
}

void TMainForm::ConnectControls()
{
    ui->MinButtonPanel->OnClick = [this](TPanel*) { MinButtonPanelClick(); };
    ui->CloseButtonPanel->OnClick = [this](TPanel*) { CloseButtonPanelClick(); };
    ui->CaptionPanel->OnMouseDown = [this](TPanel*, QMouseEvent* e) { CaptionPanelMouseDown(e); };
    ui->CaptionPanel->OnMouseMove = [this](TPanel*, QMouseEvent* e) { CaptionPanelMouseMove(e); };
    ShowSearchButtonState();
    ui->Image1->OnClick = [this](TPanel*) { Image1Click(); };
    ui->Image2->OnClick = [this](TPanel*) { Image2Click(); };
    ui->Image3->OnClick = [this](TPanel*) { Image3Click(); };
    ui->Image4->OnClick = [this](TPanel*) { Image4Click(); };
    ui->Image6->OnClick = [this](TPanel*) { Image6Click(); };
    ui->Image7->OnClick = [this](TPanel*) { Image7Click(); };
    // The picture buttons, for the keyboard (in the tab order of the window's definition) and
    // for screen readers (named there).
    for (TPanel* button :
         std::initializer_list<TPanel*>{ui->SearchButtonPanel, ui->Image6, ui->Image7, ui->Image1, ui->Image2,
                                        ui->Image3, ui->Image4, ui->MinButtonPanel, ui->CloseButtonPanel})
        MakeKeyboardButton(button, [button] { button->Click(); });
}

void TMainForm::Centre()
{
    CentreOnScreen(this);
}

void TMainForm::InitFonts()
{
    setFont(WindowFont());
    // These two keep fonts of their own.
    QFont edit(QStringLiteral("Tahoma"));
    edit.setPixelSize(18); // a character cell 22 pixels high
    ui->SearchEdit->setFont(edit);
    QFont hint(QStringLiteral("Tahoma"));
    hint.setPointSize(8);
    ui->lbl_MaxLimitHint->setFont(hint);
}

QPixmap TMainForm::CreateBGBitmap(const QString& RName)
{
    return LoadResBitmap(RName);
}

void TMainForm::IniBG()
{
    TopPanelBGBitmap = CreateBGBitmap(QStringLiteral("TopPanelBG"));
    LeftPanelBGBitmap = CreateBGBitmap(QStringLiteral("LeftPanelBG"));
    RightPanelBGBitmap = CreateBGBitmap(QStringLiteral("RightPanelBG"));
    MinButtonPanelBGBitmap = CreateBGBitmap(QStringLiteral("MinButtonPanelBG"));
    MaxButtonPanelBGBitmap = CreateBGBitmap(QStringLiteral("MaxButtonPanelBG"));
    CloseButtonPanelBGBitmap = CreateBGBitmap(QStringLiteral("CloseButtonPanelBG"));
    SearchButtonPanelBGBitmap = CreateBGBitmap(QStringLiteral("SearchButtonPanelBG"));
    SearchButtonPanelBGDisabledBitmap = CreateBGBitmap(QStringLiteral("SearchButtonPanelBGDisabled"));
    LogoPanelBGBitmap = CreateBGBitmap(QStringLiteral("LogoPanelBG"));
    RightPanelButtonAllBitmap = CreateBGBitmap(QStringLiteral("1psd_03_03"));
    RightPanelButtonVideoBitmap = CreateBGBitmap(QStringLiteral("1psd_03_05"));
    RightPanelButtonMusicBitmap = CreateBGBitmap(QStringLiteral("1psd_03_07"));
    RightPanelButtonOthersBitmap = CreateBGBitmap(QStringLiteral("1psd_03_09"));
    RightPanelButtonAllBitmap2 = CreateBGBitmap(QStringLiteral("1psd_03_03_2"));
    RightPanelButtonVideoBitmap2 = CreateBGBitmap(QStringLiteral("1psd_03_05_2"));
    RightPanelButtonMusicBitmap2 = CreateBGBitmap(QStringLiteral("1psd_03_07_2"));
    RightPanelButtonOthersBitmap2 = CreateBGBitmap(QStringLiteral("1psd_03_09_2"));
    BottomUnSelectAllBitmap = CreateBGBitmap(QStringLiteral("1psd_17"));
    BottomXLDownLoadBitmap = CreateBGBitmap(QStringLiteral("1psd_18"));

    ShowNormalFilterPictures();
    ui->Image6->SetPicture(BottomUnSelectAllBitmap);
    ui->Image7->SetPicture(BottomXLDownLoadBitmap);
}

void TMainForm::paintEvent(QPaintEvent*)
{
    // The panels draw nothing of their own, so this painting is the background of the whole
    // window; later pictures cover earlier ones.
    QPainter p(this);
    p.drawPixmap(0, 0, TopPanelBGBitmap);
    p.drawPixmap(0, 86, LeftPanelBGBitmap);
    p.drawPixmap(698, 86, RightPanelBGBitmap);
    p.drawPixmap(876, 6, MinButtonPanelBGBitmap);
    p.drawPixmap(903, 6, MaxButtonPanelBGBitmap);
    p.drawPixmap(930, 6, CloseButtonPanelBGBitmap);
    if (SearchButtonStops()) {
        // Loaded at the first search, not at the start.
        if (SearchButtonPanelBGStopBitmap.isNull())
            SearchButtonPanelBGStopBitmap = CreateBGBitmap(QStringLiteral("SearchButtonPanelBGStop"));
        p.drawPixmap(576, 45, SearchButtonPanelBGStopBitmap);
    } else {
        p.drawPixmap(576, 45,
                     ui->SearchButtonPanel->isEnabled() ? SearchButtonPanelBGBitmap
                                                        : SearchButtonPanelBGDisabledBitmap);
    }
    p.drawPixmap(738, 35, LogoPanelBGBitmap);
}

void TMainForm::CaptionPanelMouseDown(QMouseEvent* event)
{
    OrgP = pos();
    OrgXY = event->globalPosition().toPoint();
    FSystemMove = false;
    // Where the desktop places the windows itself (Wayland ignores move()), it moves the window
    // for the program: asked at the press, with the drag's rule (the left button alone).
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier
        && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle())
        FSystemMove = windowHandle()->startSystemMove();
}

void TMainForm::CaptionPanelMouseMove(QMouseEvent* event)
{
    if (FSystemMove || event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return;
    const QPoint p = event->globalPosition().toPoint();
    move(p.x() - OrgXY.x() + OrgP.x(), p.y() - OrgXY.y() + OrgP.y());
}

void TMainForm::MinButtonPanelClick()
{
    showMinimized();
}

void TMainForm::CloseButtonPanelClick()
{
    RememberPosition();
    TerminateApplication();
}

void TMainForm::ShutdownApplication()
{
    RememberPosition();
    close();
    TerminateApplication();
}

void TMainForm::Timer_SetFocusTimer()
{
    FTimerSetFocus->stop();
    if (ui->SearchEdit->isVisible() && ui->SearchEdit->isEnabled() && isEnabled() && isVisible())
        ui->SearchEdit->setFocus();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (ListToolsEvent(watched, event))
        return true;
    if (watched == ui->SearchEdit && event->type() == QEvent::KeyPress) {
        bool handled = false;
        SearchEditKeyPress(static_cast<QKeyEvent*>(event), handled);
        return handled;
    }
    if ((watched == ui->ScrollBox1->viewport() || watched == ui->ScrollBox1->verticalScrollBar())
        && event->type() == QEvent::Wheel) {
        // The whole window handles the wheel, the result list included.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (watched == ui->ScrollBox1 && event->type() == QEvent::Resize && !FResizeDetached)
        ScrollBox1Resize();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel scrolls the list and can reach its bottom. A tilt of the wheel or a
    // sideways swipe (mostly horizontal), and the zero-length events that open and close a
    // swipe, are taken without effect.
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) {
        event->accept();
        return;
    }
    event->setAccepted(DoMouseWheel(event->modifiers(), delta.y(), event->globalPosition().toPoint()));
}

LRESULT TMainForm::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A handler's error ends that handler only, as an error box; the worker waiting on the
    // message goes on.
    try {
        switch (msg) {
        case UM_THREADOVER:
            UMThreadOver(wParam, lParam);
            break;
        case UM_UPDATEPROCESS:
            return FUpdateProcess->UMUpdateProcess(wParam, lParam);
        case UM_GETSINGLEDETAIL:
            UMGetSingleDetail(wParam, lParam);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Info(QString::fromUtf8(e.what()));
    }
    return 0;
}

void TMainForm::Info(const QString& text)
{
    ShowInformationBox(this, text);
}

bool TMainForm::AskQuestion(const QString& text)
{
    return ShowMessageBox(this, text, QStringLiteral("提示"), TMsgIcon::Information, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void TMainForm::SetUpdateStatusText(const QString& text)
{
    ui->pnl_updateProcess->SetCaption(text);
}

void TMainForm::SetUpdateStatusVisible(bool visible)
{
    ui->pnl_updateProcess->setVisible(visible);
}

void TMainForm::EnableFocusTimer()
{
    FTimerSetFocus->start();
}

void TMainForm::Relaunch()
{
    // The client ends whether or not the updater started (a failure is in the log).
    StartUpdater(UpdaterExePath, GetModuleFolder(), QFileInfo(GetModuleFileName()).fileName());
    ShutdownApplication();
}
