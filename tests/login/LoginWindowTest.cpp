// The login window on Qt's offscreen platform: its rules, its answers and its saved login.
#include "LoginTestSupport.h"

#include "login/LoginConfig.h"
#include "login/LoginUnit.h"
#include "platform/AppTerminate.h"
#include "platform/MessageBox.h"
#include "platform/NamedResources.h"
#include "platform/OpenUrl.h"
#include "platform/TThread.h"
#include "platform/WindowPlacement.h"
#include "settings/UnitGlobalVars.h"
#include "support/AccessibleTree.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"
#include "util/Obscure.h"

#include <QScreen>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Box {
    QString text;
    QString caption;
    TMsgIcon icon;
};

class LoginWindowTest : public ::testing::Test {
protected:
    // Replaces everything that would leave the test: message boxes, browser and program end are
    // recorded, and the account check goes to a local server.
    void SetUp() override
    {
        SetMessageBoxHandler(
            [this](QWidget*, const QString& text, const QString& caption, TMsgIcon icon, QMessageBox::StandardButtons) {
                // The box is stored before onBox runs, so the hook sees it in the list and runs
                // while the window still waits for the box to return.
                boxes.push_back({text, caption, icon});
                if (onBox)
                    onBox();
                return QMessageBox::Ok;
            });
        SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        SetTerminateAction([this] { ++terminations; });
        // Accepts a login when the body holds the obscured form of right, whatever the name is.
        server = std::make_unique<RawHttpServer>([this](const RawHttpRequest& r, RawHttpConnection& c) {
            c.Send(RawHttpServer::Answer(200, r.body.contains(ObscureText(QStringLiteral("right")).toLatin1())
                                                  ? "{\"LoginState\":1}"
                                                  : "{\"LoginState\":0}"));
        });
        LoginApiUrl = server->Url(QStringLiteral("/Login"));
    }
    void TearDown() override
    {
        // Running checks end first, because the handlers and the server belong to this fixture.
        // The handlers are process-wide and hold a pointer to it, so they are cleared before it
        // goes.
        TThread::WaitForAll(std::chrono::seconds(60));
        SetMessageBoxHandler({});
        SetUrlOpener({});
        SetTerminateAction({});
        ResetApplicationTerminated();
    }

    // Finds a child by its object name. gtest's ASSERT macros cannot be used in a function with a
    // return value, so a missing control is reported by name here and the caller gets null.
    template <class T>
    static T* Control(TFormLogin& form, const char* name)
    {
        T* control = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static void Type(TFormLogin& form, const QString& name, const QString& password)
    {
        Control<QLineEdit>(form, "edt_LoginID")->setText(name);
        Control<QLineEdit>(form, "edt_LoginPassword")->setText(password);
    }
    static void Click(TFormLogin& form, const char* image)
    {
        QTest::mouseClick(Control<QWidget>(form, image), Qt::LeftButton);
    }
    // Asks for at least count requests, since more may arrive between two looks; a test that needs
    // an exact number has to compare it itself.
    bool WaitForRequests(size_t count)
    {
        return ProcessEventsUntil([&] { return server->Requests().size() >= count; });
    }

    LoginTestEnvironment env; // before the server, so that it outlives every check
    std::unique_ptr<RawHttpServer> server;
    std::vector<Box> boxes;
    // Empty unless a test sets it; runs inside each message box call.
    std::function<void()> onBox;
    QStringList opened;
    int terminations = 0;
};

TEST_F(LoginWindowTest, ControlsSitWhereTheWindowDefinitionPutsThem)
{
    TFormLogin form;
    EXPECT_EQ(form.size(), QSize(433, 364));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("登录"));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    struct Place {
        const char* name;
        QRect geometry;
    };
    // Geometry is relative to the parent, so the images of the login and register panels start at
    // 0,0 while the panels carry the position.
    const Place places[] = {
        {"pnl_client", {0, 0, 433, 364}},         {"Label1", {256, 233, 60, 13}},
        {"edt_LoginID", {106, 125, 265, 35}},     {"edt_LoginPassword", {106, 181, 265, 35}},
        {"cbx_SavePassword", {106, 232, 75, 17}}, {"pnl_Login", {104, 269, 100, 38}},
        {"Img_Login", {0, 0, 100, 38}},           {"pnl_Register", {248, 270, 100, 38}},
        {"Img_Register", {0, 0, 100, 38}},        {"pnl_top", {0, 0, 433, 25}},
        {"Img_CloseButton", {409, 5, 25, 20}},
    };
    for (const Place& p : places)
        EXPECT_EQ(Control<QWidget>(form, p.name)->geometry(), p.geometry) << p.name;
    EXPECT_EQ(Control<QLabel>(form, "Label1")->text(), QStringLiteral("忘记密码？"));
    EXPECT_EQ(Control<QCheckBox>(form, "cbx_SavePassword")->text(), QStringLiteral("记住密码"));
    EXPECT_EQ(Control<QLineEdit>(form, "edt_LoginPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QWidget>(form, "edt_LoginID")->nextInFocusChain(), Control<QWidget>(form, "edt_LoginPassword"));
    EXPECT_EQ(Control<QWidget>(form, "edt_LoginPassword")->nextInFocusChain(),
              Control<QWidget>(form, "cbx_SavePassword"));

    // The skin pictures are found whatever the case of their names.
    EXPECT_FALSE(FindResourcePath(QStringLiteral("loginform")).isEmpty());
    EXPECT_EQ(Control<QLabel>(form, "Img_Login")->pixmap().size(), QSize(100, 38));
    EXPECT_EQ(Control<QLabel>(form, "Img_Register")->pixmap().size(), QSize(100, 38));
    // The close picture is smaller than its 25 by 20 control; it is not stretched.
    EXPECT_EQ(Control<QLabel>(form, "Img_CloseButton")->pixmap().size(), QSize(13, 16));
}

TEST_F(LoginWindowTest, EmptyFieldsAreRefusedBeforeAnyCheck)
{
    TFormLogin form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
    auto* id = Control<QLineEdit>(form, "edt_LoginID");
    auto* password = Control<QLineEdit>(form, "edt_LoginPassword");
    Control<QCheckBox>(form, "cbx_SavePassword")->setChecked(true);

    password->setFocus();
    Click(form, "Img_Login");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("用户名不能为空！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_TRUE(id->hasFocus());

    id->setText(QStringLiteral("abc"));
    Click(form, "Img_Login");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("用户密码不能为空！"));
    EXPECT_TRUE(password->hasFocus());

    // A check would have started at the click (it starts there or not at all): none runs, and
    // none has run, as the server heard nothing.
    EXPECT_EQ(TThread::RunningCount(), 0);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_FALSE(QFile::exists(env.ConfigFile())); // nothing saved either
}

// The empty-field test looks at the text as typed, so three blanks pass it; trimming comes later
// and leaves an empty name. The tab and carriage return around the password go too.
TEST_F(LoginWindowTest, ABlankNameIsSentTrimmedToEmpty)
{
    TFormLogin form;
    Type(form, QStringLiteral("   "), QStringLiteral(" \tright\r "));
    Click(form, "Img_Login");
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_EQ(server->Requests()[0].body, "UserName=&Password=" + ObscureText(QStringLiteral("right")).toLatin1());
}

TEST_F(LoginWindowTest, EnterLogsInFromThePasswordFieldOnly)
{
    TFormLogin form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
    Type(form, QStringLiteral("abc"), QStringLiteral("wrong"));
    QTest::keyClick(Control<QLineEdit>(form, "edt_LoginID"), Qt::Key_Return);
    QTest::keyClick(Control<QLineEdit>(form, "edt_LoginID"), Qt::Key_Enter);
    QTest::keyClick(&form, Qt::Key_Escape); // the window does not close on Escape
    // A check starts at the key or not at all: none runs, and none has run.
    EXPECT_EQ(TThread::RunningCount(), 0);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(form.isVisible());

    QTest::keyClick(Control<QLineEdit>(form, "edt_LoginPassword"), Qt::Key_Return);
    QTest::keyClick(Control<QLineEdit>(form, "edt_LoginPassword"), Qt::Key_Enter);
    ASSERT_TRUE(WaitForRequests(2));
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.size() == 2; }));
}

TEST_F(LoginWindowTest, ASuccessfulLoginClosesWithOkAndSetsLoggedIn)
{
    TFormLogin form;
    Type(form, QStringLiteral("abc"), QStringLiteral("right"));
    // Queued because exec() blocks; the click runs inside the modal loop that a successful login
    // has to end.
    QTimer::singleShot(0, &form, [&] { Click(form, "Img_Login"); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(LoggedIn);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(terminations, 0);
}

TEST_F(LoginWindowTest, AFailedLoginExplainsAndStaysOpen)
{
    TFormLogin form;
    form.show();
    Type(form, QStringLiteral("abc"), QStringLiteral("wrong"));
    Click(form, "Img_Login");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.empty(); }));
    // The breaks are LF before CR, the reverse of the usual order, and the text has to match
    // exactly.
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("登录失败！请检查以下原因：") + QChar(u'\n') + QChar(u'\r')
                  + QStringLiteral("1.请检查您用户或密码是否正确！\n\r2.请检查您的本地网络是否连接正常！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Information);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_FALSE(LoggedIn);
    EXPECT_EQ(Control<QLineEdit>(form, "edt_LoginPassword")->text(), QStringLiteral("wrong"));

    // Messages with another code are not answers.
    form.UMLoginOver(1, 1);
    // The lParam of 1 would mean a login under wParam 0; under wParam 1 the window must not react.
    EXPECT_FALSE(LoggedIn);
    EXPECT_TRUE(form.isVisible());
}

// Clicks are not blocked while a check is under way, so each starts one and each gets its own box.
TEST_F(LoginWindowTest, TwoQuickClicksGiveTwoAnswers)
{
    TFormLogin form;
    form.show();
    Type(form, QStringLiteral("abc"), QStringLiteral("wrong"));
    Click(form, "Img_Login");
    Click(form, "Img_Login");
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(server->Requests().size(), 2u);
}

TEST_F(LoginWindowTest, ATickedBoxSavesAtTheClickAndTheNextStartReadsIt)
{
    {
        TFormLogin form;
        Type(form, QStringLiteral("用户"), QStringLiteral("wrong"));
        Control<QCheckBox>(form, "cbx_SavePassword")->setChecked(true);
        QByteArray savedWhenAnswered;
        onBox = [&] { savedWhenAnswered = ReadFile(env.ConfigFile()); };
        Click(form, "Img_Login");
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.empty(); }));
        // Saved before the answer arrived, although the login failed.
        EXPECT_TRUE(savedWhenAnswered.endsWith("3=1\r\n")) << savedWhenAnswered.constData();
        EXPECT_EQ(boxes.size(), 1u);
    }
    TFormLogin next;
    EXPECT_TRUE(Control<QCheckBox>(next, "cbx_SavePassword")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(next, "edt_LoginID")->text(), QStringLiteral("用户"));
    EXPECT_EQ(Control<QLineEdit>(next, "edt_LoginPassword")->text(), QStringLiteral("wrong"));
}

TEST_F(LoginWindowTest, AnUntickedBoxLeavesAnEarlierFileUnchanged)
{
    SaveLoginConfig({QStringLiteral("old"), QStringLiteral("old pw"), true});
    const QByteArray before = ReadFile(env.ConfigFile());
    {
        TFormLogin form;
        Control<QCheckBox>(form, "cbx_SavePassword")->setChecked(false);
        Type(form, QStringLiteral("abc"), QStringLiteral("right"));
        Click(form, "Img_Login");
        ASSERT_TRUE(ProcessEventsUntil([&] { return LoggedIn; }));
    }
    EXPECT_EQ(ReadFile(env.ConfigFile()), before);
    TFormLogin next;
    EXPECT_TRUE(Control<QCheckBox>(next, "cbx_SavePassword")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(next, "edt_LoginID")->text(), QStringLiteral("old"));
    EXPECT_EQ(Control<QLineEdit>(next, "edt_LoginPassword")->text(), QStringLiteral("old pw"));
}

TEST_F(LoginWindowTest, AnUnwritableConfigFileIsReportedAndTheCheckGoesOn)
{
    const QString folder = env.ConfigFolder() + QStringLiteral("/no such folder");
    SetLoginConfigFolder(folder);
    TFormLogin form;
    Type(form, QStringLiteral("abc"), QStringLiteral("right"));
    Control<QCheckBox>(form, "cbx_SavePassword")->setChecked(true);
    Click(form, "Img_Login");
    // The save runs inside the click, so its error box is there at once. The check goes on all the
    // same and the login succeeds.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to write to ") + folder + QStringLiteral("/config.xml"));
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Error);
    ASSERT_TRUE(ProcessEventsUntil([&] { return LoggedIn; }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(LoginWindowTest, LinksOpenInTheBrowserAndTheCloseImageEndsTheProgram)
{
    TFormLogin form;
    form.show();
    Click(form, "Img_Register");
    Click(form, "Label1");
    // The order matters: register was clicked first, the forgotten-password label second.
    EXPECT_EQ(opened, (QStringList{RegisterPageUrl, ForumLoginPageUrl}));
    EXPECT_TRUE(RegisterPageUrl.endsWith(QStringLiteral("/member.php?mod=tarnwickregister")));
    EXPECT_TRUE(ForumLoginPageUrl.endsWith(QStringLiteral("/member.php?mod=logging&action=login")));
    EXPECT_EQ(terminations, 0);
    Click(form, "Img_CloseButton");
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LoginWindowTest, TheRealEndingLeavesTheModalLoopWithoutOk)
{
    // The real ending stops every event loop of the process for good, so it runs in a child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew and runs this test up to here, so SetUp
    // has put in the counting action again; clearing it brings the real ending back. The child
    // exits with 7 only if exec() returned Rejected and LoggedIn is still false, otherwise with 1.
    // _Exit leaves at once, without destructors or exit handlers.
    EXPECT_EXIT(
        {
            SetTerminateAction({});
            TFormLogin form;
            QTimer::singleShot(0, &form, [&] { Click(form, "Img_CloseButton"); });
            const int result = form.exec();
            std::_Exit(result == QDialog::Rejected && !LoggedIn ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

TEST_F(LoginWindowTest, EveryControlHasANameAndRoleInTheWindowsLanguage)
{
    TFormLogin form;
    form.show();
    const std::vector<TAccessibleControl> controls = ExpectEveryControlNamed(&form);
    const TExpectedControl expected[] = {
        {"账号", QAccessible::EditableText}, {"密码", QAccessible::EditableText}, {"记住密码", QAccessible::CheckBox},
        {"忘记密码？", QAccessible::Link},   {"登录", QAccessible::Button},       {"注册", QAccessible::Button},
        {"关闭", QAccessible::Button},
    };
    ExpectControlsFound(controls, expected);
}

TEST_F(LoginWindowTest, TheKeyboardReachesAndPressesEveryControl)
{
    TFormLogin form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
    Control<QWidget>(form, "edt_LoginID")->setFocus(Qt::TabFocusReason);
    const char* order[] = {"edt_LoginPassword", "cbx_SavePassword", "Label1",     "Img_Login",
                           "Img_Register",      "Img_CloseButton",  "edt_LoginID"};
    for (const char* name : order) {
        QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Control<QWidget>(form, name)) << name;
    }
    const auto press = [&](const char* name, Qt::Key key) {
        Control<QWidget>(form, name)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.windowHandle(), key);
    };
    press("Img_Login", Qt::Key_Space);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("用户名不能为空！"));
    press("Img_Register", Qt::Key_Return);
    press("Label1", Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{RegisterPageUrl, ForumLoginPageUrl}));
    press("Img_CloseButton", Qt::Key_Return);
    EXPECT_EQ(terminations, 1);
}

TEST_F(LoginWindowTest, OpensCentredOverItsOwnerInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    owner.setFixedSize(950, 650);
    TFormLogin form;
    form.SetOwnerWindow(&owner);
    for (const QPoint& ownerAt : {QPoint(area.x() + 40, area.y() + 30), QPoint(area.right() - 500, area.y() + 10)}) {
        owner.move(ownerAt);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, kWindowWaitMs));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowWaitMs));
        EXPECT_EQ(form.pos(), PlaceWindow(area, owner.frameGeometry(), form.size()));
        EXPECT_TRUE(area.contains(form.frameGeometry()));
        EXPECT_EQ(form.windowHandle()->transientParent(), owner.windowHandle());
        form.hide();
    }
}

} // namespace
