#include "update/UpdateQueue.h"

#include "platform/WholeTransfers.h"
#include "settings/UnitGlobalVars.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens an existing queue file without following a link or waiting on a pipe; only a plain file
// of this user is kept open. -1 otherwise, errno ENOENT when there is none.
int OpenOwnQueueFile(const QByteArray& path, int access, QString* why)
{
    const int fd = ::open(path.constData(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(error));
        errno = error;
        return -1;
    }
    struct stat info { };
    QString reason;
    if (::fstat(fd, &info) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        reason = QStringLiteral("not a plain file");
    else if (info.st_uid != ::geteuid())
        reason = QStringLiteral("owned by another user");
    if (reason.isEmpty()) {
        // Plain reads and writes from here on wait as usual.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    if (why)
        *why = reason;
    errno = EPERM;
    return -1;
}

} // namespace

void WriteUpdateQueue(const QString& queueFilePath, const QByteArray& text)
{
    try {
        const QByteArray path = QFile::encodeName(queueFilePath);
        int fd = OpenOwnQueueFile(path, O_WRONLY, nullptr);
        if (fd < 0 && errno == ENOENT)
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // No sharing: another writer holding the file means this one writes nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lseek(fd, 0, SEEK_END) >= 0) {
            WriteWhole(fd, text.constData(), static_cast<size_t>(text.size()));
        }
        ::close(fd);
    } catch (...) {
        // Swallowed: the installation goes on without a queue.
    }
}

TQueueRead ReadUpdateQueueFile(const QString& queueFilePath, QByteArray& text, QString& why)
{
    text.clear();
    const int fd = OpenOwnQueueFile(QFile::encodeName(queueFilePath), O_RDONLY, &why);
    if (fd < 0)
        return errno == ENOENT ? TQueueRead::Missing : TQueueRead::Refused;
    QFile file;
    const bool opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened)
        ::close(fd);
    // One byte beyond the bound tells a file that is too large.
    if (opened)
        text = file.read(kMaxUpdateQueueBytes + 1);
    if (!opened || file.error() != QFileDevice::NoError) {
        why = QStringLiteral("cannot read it");
        text.clear();
        return TQueueRead::Refused;
    }
    if (text.size() > kMaxUpdateQueueBytes) {
        why = QStringLiteral("larger than %1 bytes").arg(kMaxUpdateQueueBytes);
        text.clear();
        return TQueueRead::Refused;
    }
    return TQueueRead::Read;
}

void WriteUpdateQueue(const QByteArray& text)
{
    WriteUpdateQueue(UpdateQueueFilePath, text);
}

QByteArray FormatUpdateQueue(const QStringList& stagedPaths)
{
    return stagedPaths.join(QStringLiteral("\r\n")).toUtf8();
}

QStringList ParseUpdateQueue(const QByteArray& text)
{
    QStringList paths;
    for (const QByteArray& line : text.split('\n')) {
        QByteArray path = line;
        if (path.endsWith('\r'))
            path.chop(1);
        if (!path.isEmpty())
            paths.append(QString::fromUtf8(path));
    }
    return paths;
}
