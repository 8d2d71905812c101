#include "update/UpdateQueue.h"

#include "app/UnitGlobalVars.h"
#include "platform/WholeTransfers.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

void WriteUpdateQueue(const QString& queueFilePath, const QByteArray& text)
{
    try {
        const QByteArray path = QFile::encodeName(queueFilePath);
        // The queue may lie in a shared temporary folder: never follow a link planted there.
        int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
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
