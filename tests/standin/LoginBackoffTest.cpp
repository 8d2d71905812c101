// Password guessing at /Login: after five failures in a row an account, or an address, waits a
// second, then twice as long after each further failure; the right password works again once
// the wait is over. The test drives the server's clock, so nothing depends on the machine's speed.
#include "StandinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kAccepted = QStringLiteral(R"({"LoginState":1})");
const QString kRefused = QStringLiteral(R"({"LoginState":0})");

class LoginBackoffTest : public ::testing::Test {
protected:
    void Advance(int ms) { elapsedMs_ += ms; }
    QString Login(const QString& name, const QString& password) { return PostLogin(server_, name, password); }

    std::atomic<long> elapsedMs_{0};
    TestDataFolder data_{{}, {{QStringLiteral("张三"), QStringLiteral("密码123")}}};
    RunningServer server_{data_.Folder(), [this](StandinOptions& options) {
                              options.loginBackoff.clock = [this] {
                                  return std::chrono::steady_clock::time_point()
                                         + std::chrono::milliseconds(elapsedMs_.load());
                              };
                          }};
};

} // namespace

TEST_F(LoginBackoffTest, AnAccountWaitsAfterFiveFailuresThenTwiceAsLongAndTheRightPasswordWorksAfterwards)
{
    const QString name = QStringLiteral("张三");
    const QString right = QStringLiteral("密码123");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login(name, QStringLiteral("guess") + QString::number(i)), kRefused) << i;
    // Waiting: even the right password gets the answer of a wrong one.
    EXPECT_EQ(Login(name, right), kRefused);
    Advance(999);
    EXPECT_EQ(Login(name, right), kRefused);
    Advance(1);
    // The wait is over; one more failure doubles it.
    EXPECT_EQ(Login(name, QStringLiteral("guess")), kRefused);
    Advance(1000);
    EXPECT_EQ(Login(name, right), kRefused);
    Advance(1000);
    EXPECT_EQ(Login(name, right), kAccepted);
    // The success cleared the count: four failures cost no wait.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Login(name, QStringLiteral("guess")), kRefused);
    EXPECT_EQ(Login(name, right), kAccepted);
    // A login log line is never made for a refusal: it is the endpoint's normal answer.
    EXPECT_TRUE(server_.LogLines().empty());
}

TEST_F(LoginBackoffTest, AnAddressThatGuessesAtManyAccountsWaitsToo)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login(QStringLiteral("name") + QString::number(i), QStringLiteral("x")), kRefused) << i;
    EXPECT_EQ(Login(QStringLiteral("张三"), QStringLiteral("密码123")), kRefused);
    Advance(1000);
    EXPECT_EQ(Login(QStringLiteral("张三"), QStringLiteral("密码123")), kAccepted);
}
