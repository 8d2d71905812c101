// aMule's ed2k link tool as the download manager, run for real with a temporary HOME. The test
// runs with XDG folders of its own that register no ed2k client (tests/results/CMakeLists.txt), so
// the agent falls back to the tool; the end-to-end tests hand links to a registered client.
#include "results/Ed2kAgent.h"
#include "support/NoRegisteredEd2kClient.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const TNoRegisteredEd2kClient gNoRegisteredClient;

QString LinkOf(const char* name)
{
    return QStringLiteral("ed2k://|file|%1|1048576|0123456789ABCDEF0123456789ABCDEF|/").arg(QLatin1String(name));
}

void AddTask(TThunderAgent& agent, const QString& link)
{
    agent.AddTask(link, QString(), QString(), QString(), QString(), -1, 0, -1);
}

// The kind and detail of the error that f raises; fails the test when it raises none.
template <class F>
std::pair<TEd2kFailure, QString> FailureOf(F f)
{
    try {
        f();
    } catch (const EEd2kAgentError& e) {
        return {e.Failure(), e.Detail()};
    }
    ADD_FAILURE() << "no EEd2kAgentError";
    return {TEd2kFailure::ToolFailed, QStringLiteral("none")};
}

} // namespace

TEST(Ed2kAgent, CreationFailsWithoutAMuleConfiguration)
{
    QTemporaryDir home;
    const TScopedEnv env("HOME", home.path());
    const auto [failure, detail] = FailureOf([] { CreateEd2kAgent(); });
    EXPECT_EQ(failure, TEd2kFailure::NoConfiguration);
    EXPECT_EQ(detail, home.path() + QStringLiteral("/.aMule"));
}

TEST(Ed2kAgent, CreationFailsWithNeitherAClientNorTheTool)
{
    QTemporaryDir home, emptyBin;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    const TScopedEnv envHome("HOME", home.path());
    const TScopedEnv envPath("PATH", emptyBin.path());
    EXPECT_EQ(FailureOf([] { CreateEd2kAgent(); }).first, TEd2kFailure::NoClient);
}

TEST(Ed2kAgent, CommitHandsEveryQueuedLinkToTheTool)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    const TScopedEnv env("HOME", home.path());
    const QString linkFile = home.path() + QStringLiteral("/.aMule/ED2KLinks");

    auto agent = CreateEd2kAgent();
    AddTask(*agent, LinkOf("first.avi"));
    AddTask(*agent, LinkOf("second;rm -rf $HOME.mp3"));
    EXPECT_FALSE(QFile::exists(linkFile)) << "nothing is handed over before CommitTasks";
    agent->CommitTasks();

    QFile file(linkFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString links = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(links.contains(LinkOf("first.avi"))) << links.toStdString();
    EXPECT_TRUE(links.contains(LinkOf("second;rm -rf $HOME.mp3"))) << links.toStdString();
    EXPECT_TRUE(QDir(home.path()).exists()) << "the link reached no shell";
}

TEST(Ed2kAgent, RefusesWhatIsNotALinkAndReportsTheToolsRefusal)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral(".aMule")));
    const TScopedEnv env("HOME", home.path());
    auto agent = CreateEd2kAgent();

    for (const QString& bad : {QStringLiteral("--help"), QStringLiteral("-c/tmp"), QString(),
                               QStringLiteral("http://example.invalid/x"), QStringLiteral("ed2k://|file|a\nb|1|X|/")})
        EXPECT_EQ(FailureOf([&] { AddTask(*agent, bad); }).first, TEd2kFailure::LinkRefused) << bad.toStdString();

    // Looks like a link, but the tool cannot read it.
    AddTask(*agent, QStringLiteral("ed2k://|file|broken"));
    const auto [failure, output] = FailureOf([&] { agent->CommitTasks(); });
    EXPECT_EQ(failure, TEd2kFailure::LinkRefused);
    EXPECT_TRUE(output.contains(QStringLiteral("ed2k://|file|broken")))
        << "what the tool said: " << output.toStdString();
}
