#include "login/LoginUnit.h"

#include "ui_LoginUnit.h"

#include "login/LoginConfig.h"
#include "login/UnitLoginCheckThread.h"
#include "platform/AppTerminate.h"
#include "platform/KeyboardButton.h"
#include "platform/MessageBox.h"
#include "platform/OpenUrl.h"
#include "platform/ResourcePicture.h"
#include "platform/UserMessages.h"
#include "platform/WindowPlacement.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

const QString LoginFailedText = QStringLiteral(
    "登录失败！请检查以下原因：\n\r1.请检查您用户或密码是否正确！\n\r2.请检查您的本地网络是否连接正常！");

namespace {

bool CanFocus(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled();
}

} // namespace

TFormLogin::TFormLogin(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFormLogin>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(433, 364);
    for (QObject* watched : std::initializer_list<QObject*>{ui->Img_Login, ui->Img_Register, ui->Img_CloseButton,
                                                            ui->Label1, ui->edt_LoginPassword})
        watched->installEventFilter(this);
    FHandle = RegisterWindowHandle(this, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == UM_LOGINOVER)
            UMLoginOver(wParam, lParam);
        return 0;
    });
    // The picture buttons and the forum link, for the keyboard and screen readers.
    MakeKeyboardButton(ui->Img_Login, [this] { Img_LoginClick(); });
    MakeKeyboardButton(ui->Img_Register, [this] { Img_RegisterClick(); });
    MakeKeyboardButton(ui->Img_CloseButton, [this] { Img_CloseButtonClick(); });
    MakeKeyboardButton(
        ui->Label1, [this] { Label1Click(); }, QAccessible::Link);
    CentreOnScreen(this);
    FormCreate();
}

void TFormLogin::showEvent(QShowEvent* event)
{
    // Placed as it is about to show: over the owner wherever that stands now.
    if (FOwner && FOwner->isVisible())
        CentreOver(this, FOwner);
    QDialog::showEvent(event);
}

TFormLogin::~TFormLogin()
{
    // Checks still running then find no window and end on their own.
    UnregisterWindowHandle(FHandle);
}

void TFormLogin::FormCreate()
{
    IniBG();
    LoadConfig();
}

void TFormLogin::IniBG()
{
    Q_INIT_RESOURCE(login);
    LoginBGBitmap = CreateBGBitmap(QStringLiteral("LoginForm"));
    LoginBtnBitmap = CreateBGBitmap(QStringLiteral("Login"));
    RegisterBtnBitmap = CreateBGBitmap(QStringLiteral("Register"));
    CloseButtonPanelBGBitmap = CreateBGBitmap(QStringLiteral("CloseButtonPanelBG2"));
    ui->Img_CloseButton->setPixmap(CloseButtonPanelBGBitmap);
    ui->Img_Login->setPixmap(LoginBtnBitmap);
    ui->Img_Register->setPixmap(RegisterBtnBitmap);
}

QPixmap TFormLogin::CreateBGBitmap(const QString& RName)
{
    // A missing picture leaves that part of the window plain; the window still works.
    return LoadResourcePicture(RName);
}

void TFormLogin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, LoginBGBitmap);
}

void TFormLogin::keyPressEvent(QKeyEvent* event)
{
    // A dialog would close on Escape; this window closes only through its close picture or a
    // successful login.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == ui->edt_LoginPassword) {
        edt_LoginPasswordKeyPress(static_cast<QKeyEvent*>(event)->key());
        return false; // the key goes on to the field
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
            return false;
        if (watched == ui->Img_Login)
            Img_LoginClick();
        else if (watched == ui->Img_Register)
            Img_RegisterClick();
        else if (watched == ui->Label1)
            Label1Click();
        else if (watched == ui->Img_CloseButton)
            Img_CloseButtonClick();
    }
    return false;
}

void TFormLogin::edt_LoginPasswordKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Img_LoginClick();
}

void TFormLogin::Img_LoginClick()
{
    if (ui->edt_LoginID->text().isEmpty()) {
        ShowInformationBox(this, QStringLiteral("用户名不能为空！"));
        if (CanFocus(ui->edt_LoginID))
            ui->edt_LoginID->setFocus();
        return;
    }
    if (ui->edt_LoginPassword->text().isEmpty()) {
        ShowInformationBox(this, QStringLiteral("用户密码不能为空！"));
        if (CanFocus(ui->edt_LoginPassword))
            ui->edt_LoginPassword->setFocus();
        return;
    }
    auto* check = new TLoginCheckThread;
    check->SetMainHandle(FHandle);
    // Spaces and control characters go at both ends, as the user never means them.
    check->SetLoginName(TrimControls(ui->edt_LoginID->text()).toString());
    check->SetLoginPassword(TrimControls(ui->edt_LoginPassword->text()).toString());
    check->Start();
    // Saved at the click, before the answer: a failed attempt is remembered as well.
    if (ui->cbx_SavePassword->isChecked())
        SaveConfig();
}

void TFormLogin::UMLoginOver(WPARAM wParam, LPARAM lParam)
{
    if (wParam != kLoginOverWParam)
        return;
    if (static_cast<TLoginAnswer>(lParam) == TLoginAnswer::Accepted) {
        LoggedIn = true;
        accept();
        return;
    }
    ShowInformationBox(this, LoginFailedText);
}

void TFormLogin::Img_RegisterClick()
{
    OpenUrlInBrowser(RegisterPageUrl);
}

void TFormLogin::Label1Click()
{
    OpenUrlInBrowser(ForumLoginPageUrl);
}

void TFormLogin::Img_CloseButtonClick()
{
    TerminateApplication();
}

void TFormLogin::LoadConfig()
{
    const TSavedLogin saved = LoadLoginConfig();
    ui->cbx_SavePassword->setChecked(saved.SavePassword);
    if (saved.SavePassword) {
        ui->edt_LoginID->setText(saved.UserName);
        ui->edt_LoginPassword->setText(saved.Password);
    }
}

void TFormLogin::SaveConfig()
{
    TSavedLogin login;
    login.UserName = ui->edt_LoginID->text();
    login.Password = ui->edt_LoginPassword->text();
    login.SavePassword = ui->cbx_SavePassword->isChecked();
    try {
        SaveLoginConfig(login);
    } catch (const std::exception& e) {
        // The check started just before goes on; the user learns that the login was not kept.
        ShowMessageBox(this, QString::fromUtf8(e.what()), QApplication::applicationDisplayName(), TMsgIcon::Error);
    }
}
