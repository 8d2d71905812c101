#pragma once
// The login window: a skinned, borderless dialog. The login picture (or Enter in the password
// field) starts a TLoginCheckThread; its answer arrives as UM_LOGINOVER. On success the dialog
// closes with QDialog::Accepted and LoggedIn is set; on failure it explains and stays open. It
// remembers the login in config.xml when "记住密码" is ticked, opens the forum's registration and
// login pages in the browser, and its close picture ends the program.
//
// Use: create it hidden (it loads the saved login then), then exec(); Accepted means logged in.
#include "platform/WindowMessages.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <memory>

namespace Ui {
class TFormLogin;
}

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget* parent = nullptr);
    ~TFormLogin() override;

    // The window the login window opens centred over (and belongs to, for the desktop).
    void SetOwnerWindow(QWidget* owner) { FOwner = owner; }

    // The handle login checks send their answer to.
    HWND Handle() const { return FHandle; }

    // The user actions, as the controls trigger them.
    void Img_LoginClick();
    void Img_RegisterClick();
    void Label1Click();
    void Img_CloseButtonClick();
    void edt_LoginPasswordKeyPress(int key);

    // Handler of UM_LOGINOVER: TLoginAnswer::Accepted logs in; any other answer is a failure.
    void UMLoginOver(WPARAM wParam, LPARAM lParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void IniBG();
    static QPixmap CreateBGBitmap(const QString& RName);
    void LoadConfig();
    void SaveConfig();

    std::unique_ptr<Ui::TFormLogin> ui;
    HWND FHandle = 0;
    QPointer<QWidget> FOwner;
    QPixmap LoginBGBitmap;
    QPixmap LoginBtnBitmap;
    QPixmap RegisterBtnBitmap;
    QPixmap CloseButtonPanelBGBitmap;
};

// The failure text, with its LF CR line breaks.
extern const QString LoginFailedText;
