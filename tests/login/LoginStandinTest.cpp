// Logins against the project's stand-in server with accounts made by its own command: the window
// as the user meets it, and qftool login.
#include "LoginTestSupport.h"

#include "login/LoginUnit.h"
#include "platform/MessageBox.h"
#include "platform/TThread.h"
#include "settings/UnitGlobalVars.h"
#include "support/TestHelpers.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Feeds input to the child's standard input and returns its exit code, or -1 when it crashed.
// Closing the write channel gives the child an end of input, without which a program reading to
// the end would wait.
int RunProgram(const QString& program, const QStringList& args, const QByteArray& input, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The stand-in server over a fresh data folder with two accounts, on a free port.
class Standin {
public:
    Standin()
    {
        const QString data = dir_.path() + QStringLiteral("/data");
        // The && chain stops at the first command that fails, and ready_ stays false. Passwords go
        // in on standard input, one line each.
        ready_ = RunProgram(QStringLiteral(STANDIN_PATH), {"init", data, "--resources", "3"}, {}) == 0
                 && RunProgram(QStringLiteral(STANDIN_PATH), {"adduser", data, "reader"}, "open sesame\n") == 0
                 && RunProgram(QStringLiteral(STANDIN_PATH), {"adduser", data, "读者"}, "芝麻开门\n") == 0;
        if (!ready_)
            return;
        // Port 0 lets the system choose a free port, so the address is known only from what the
        // server prints.
        serve_.start(QStringLiteral(STANDIN_PATH), {"serve", data, "--port", "0"});
        // The slash after the port is part of the pattern: without it, a piece of output ending in
        // the middle of the number would match with a port cut short.
        const QRegularExpression serving(QStringLiteral("on (http://127\\.0\\.0\\.1:\\d+)/"));
        QByteArray out;
        while (root_.isEmpty() && serve_.waitForReadyRead(60000)) {
            // Output may arrive in pieces, so it is collected and searched as a whole.
            out += serve_.readAllStandardOutput();
            const QRegularExpressionMatch m = serving.match(QString::fromUtf8(out));
            if (m.hasMatch())
                root_ = m.captured(1);
        }
    }
    ~Standin()
    {
        // The server has to end before dir_ removes the data folder under it.
        serve_.terminate();
        serve_.waitForFinished(60000);
    }
    bool Running() const { return ready_ && !root_.isEmpty(); }
    QString LoginUrl() const { return root_ + QStringLiteral("/Login"); }

private:
    QTemporaryDir dir_;
    QProcess serve_;
    bool ready_ = false;
    QString root_;
};

class LoginStandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standin.Running());
        LoginApiUrl = standin.LoginUrl();
        // Boxes are recorded and answered at once, as a real one would wait for a user.
        SetMessageBoxHandler(
            [this](QWidget*, const QString& text, const QString&, TMsgIcon, QMessageBox::StandardButtons) {
                boxes << text;
                return QMessageBox::Ok;
            });
    }
    void TearDown() override
    {
        // Checks end first, then the handler goes, since it holds a pointer to this fixture.
        TThread::WaitForAll(std::chrono::seconds(60));
        SetMessageBoxHandler({});
    }
    static void Login(TFormLogin& form, const QString& name, const QString& password)
    {
        form.findChild<QLineEdit*>(QStringLiteral("edt_LoginID"))->setText(name);
        form.findChild<QLineEdit*>(QStringLiteral("edt_LoginPassword"))->setText(password);
        QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Img_Login")), Qt::LeftButton);
    }

    // Built before SetUp changes LoginApiUrl, so that it saves the earlier address and restores
    // it.
    LoginTestEnvironment env;
    Standin standin;
    QStringList boxes;
};

TEST_F(LoginStandinTest, TheRightPasswordLogsIn)
{
    TFormLogin form;
    // exec() blocks, so the login is queued to run once its event loop has started.
    QTimer::singleShot(0, &form, [&] { Login(form, QStringLiteral("reader"), QStringLiteral("open sesame")); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(LoggedIn);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(LoginStandinTest, ACodePageAccountLogsIn)
{
    TFormLogin form;
    // The account has no blanks around its name; they are trimmed before the check.
    QTimer::singleShot(0, &form, [&] { Login(form, QStringLiteral(" 读者 "), QStringLiteral("芝麻开门")); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(LoggedIn);
}

TEST_F(LoginStandinTest, AWrongPasswordExplainsAndTwoClicksGiveTwoAnswers)
{
    TFormLogin form;
    form.show();
    Login(form, QStringLiteral("reader"), QStringLiteral("wrong"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0], LoginFailedText);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(LoggedIn);

    // The second login changes the fields while the first check is under way; each click starts
    // its own check, so two more boxes make three.
    Login(form, QStringLiteral("nobody"), QStringLiteral("open sesame"));
    Login(form, QStringLiteral("reader"), QStringLiteral("wrong again"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.size() == 3; }));
    EXPECT_TRUE(form.isVisible());

    Login(form, QStringLiteral("reader"), QStringLiteral("open sesame"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return LoggedIn; }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.size(), 3);
}

TEST_F(LoginStandinTest, QftoolLoginPrintsTheAnswer)
{
    struct Case {
        QString name;
        QByteArray password;
        QByteArray out;
    };
    // A refusal is an answer too: the exit code stays 0 and only the printed 0 or 1 tells them
    // apart.
    const Case cases[] = {{QStringLiteral("reader"), "open sesame\n", "1\n"},
                          {QStringLiteral("读者"), "芝麻开门\n", "1\n"},
                          {QStringLiteral("reader"), "open sesame!\n", "0\n"},
                          {QStringLiteral("nobody"), "open sesame\n", "0\n"}};
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_EQ(
            RunProgram(QStringLiteral(QFTOOL_PATH), {"login", c.name, "--url", standin.LoginUrl()}, c.password, &out),
            0);
        EXPECT_EQ(out, c.out) << c.name.toStdString() << " " << c.password.constData();
    }
}

} // namespace
