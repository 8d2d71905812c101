// The floor of the client's start-up, for startup_instructions.sh: Qt alone makes the client's two
// windows from their window definitions and draws their skin pictures, and nothing of the
// client's own work runs (no settings, folder lock, saved login or update library). The login
// window opens 10 ms after the main window shows, as the client's does.
#include "ui_LoginUnit.h"
#include "ui_MainFormUnit.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

QPixmap Picture(const char* folder, const char* name)
{
    return QPixmap(QStringLiteral(":/%1/%2.png").arg(QLatin1String(folder), QLatin1String(name)));
}

class TBareMain : public QWidget {
public:
    TBareMain()
    {
        ui.setupUi(this);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setFixedSize(950, 650);
        for (const auto& [at, name] : {std::pair{QPoint(0, 0), "TopPanelBG"},
                                       {QPoint(0, 86), "LeftPanelBG"},
                                       {QPoint(698, 86), "RightPanelBG"},
                                       {QPoint(876, 6), "MinButtonPanelBG"},
                                       {QPoint(903, 6), "MaxButtonPanelBG"},
                                       {QPoint(930, 6), "CloseButtonPanelBG"},
                                       {QPoint(576, 45), "SearchButtonPanelBG"},
                                       {QPoint(738, 35), "LogoPanelBG"}})
            background_.push_back({at, Picture("skin", name)});
        ui.Image1->SetPicture(Picture("skin", "1psd_03_03"));
        ui.Image2->SetPicture(Picture("skin", "1psd_03_05"));
        ui.Image3->SetPicture(Picture("skin", "1psd_03_07"));
        ui.Image4->SetPicture(Picture("skin", "1psd_03_09"));
        ui.Image6->SetPicture(Picture("skin", "1psd_17"));
        ui.Image7->SetPicture(Picture("skin", "1psd_18"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (const auto& [at, picture] : background_)
            p.drawPixmap(at, picture);
    }

private:
    Ui::TMainForm ui;
    std::vector<std::pair<QPoint, QPixmap>> background_;
};

class TBareLogin : public QDialog {
public:
    TBareLogin()
    {
        ui.setupUi(this);
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(433, 364);
        background_ = Picture("login", "LoginForm");
        ui.Img_Login->setPixmap(Picture("login", "Login"));
        ui.Img_Register->setPixmap(Picture("login", "Register"));
        ui.Img_CloseButton->setPixmap(Picture("login", "CloseButtonPanelBG2"));
    }

protected:
    // startup_instructions.sh stops counting when this painting ends.
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, background_); }

private:
    Ui::TFormLogin ui;
    QPixmap background_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(main_skin);
    Q_INIT_RESOURCE(login);
    QFont font = QApplication::font(); // drawn as the client draws its text
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    TBareMain mainWindow;
    TBareLogin login;
    mainWindow.show();
    QTimer::singleShot(10, &mainWindow, [&] {
        mainWindow.setEnabled(false);
        login.exec();
        QApplication::quit();
    });
    return app.exec();
}
