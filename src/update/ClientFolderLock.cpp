#include "update/ClientFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// How often a waiting lock looks again.
constexpr std::chrono::milliseconds kPollInterval(50);

bool Lock(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

TClientFolderLock::TClientFolderLock(const QString& appFolder)
    : fd_(::open(QFile::encodeName(appFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

TClientFolderLock::~TClientFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TClientFolderLock::TryExclusive()
{
    return fd_ >= 0 && Lock(fd_, LOCK_EX | LOCK_NB);
}

bool TClientFolderLock::WaitShared(std::chrono::milliseconds limit)
{
    if (fd_ < 0)
        return false;
    // Polled rather than blocking, so that a lock held for good by someone else cannot hold the
    // caller for good as well.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (Lock(fd_, LOCK_SH | LOCK_NB))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

void TClientFolderLock::Release()
{
    if (fd_ >= 0)
        Lock(fd_, LOCK_UN);
}
