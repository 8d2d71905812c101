// One client per user: the first claim answers, later ones ask it to come to the front; a socket
// left behind by a client that did not end normally is taken over.
#include "platform/SingleInstance.h"
#include "support/ScopedEnv.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A later client, on a thread of its own while the first one's thread answers.
TSingleInstance::TClaim ClaimElsewhere(const QString& name)
{
    std::atomic<bool> done{false};
    TSingleInstance::TClaim claim = TSingleInstance::TClaim::NotAvailable;
    std::thread other([&] {
        TSingleInstance later(name);
        claim = later.Claim();
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    other.join();
    return claim;
}

TEST(SingleInstance, ALaterClientRaisesTheFirstAndDoesNotRun)
{
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).filePath(QStringLiteral("client"));
    TSingleInstance first(name);
    int raised = 0;
    first.OnRaiseRequest = [&] { ++raised; };
    ASSERT_EQ(first.Claim(), TSingleInstance::TClaim::First);
    EXPECT_EQ(ClaimElsewhere(name), TSingleInstance::TClaim::AnotherRuns);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(ClaimElsewhere(name), TSingleInstance::TClaim::AnotherRuns);
    EXPECT_EQ(raised, 2);
}

TEST(SingleInstance, ASocketLeftBehindIsTakenOverAndAnEndedClientFreesItsPlace)
{
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).filePath(QStringLiteral("client"));
    // A socket whose listener is gone, as a client that was killed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name));
    {
        TSingleInstance first(name);
        ASSERT_EQ(first.Claim(), TSingleInstance::TClaim::First);
    }
    TSingleInstance next(name);
    EXPECT_EQ(next.Claim(), TSingleInstance::TClaim::First);
}

TEST(SingleInstance, TheSocketIsInTheUsersRuntimeFolder)
{
    QTemporaryDir runtime;
    const TScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(TSingleInstance::DefaultName(), QDir(runtime.path()).filePath(QStringLiteral("quillfen-client")));
    const TScopedEnv none("XDG_RUNTIME_DIR", QString());
    EXPECT_EQ(TSingleInstance::DefaultName(), QStringLiteral("quillfen-client-%1").arg(::getuid()));
}

} // namespace
