/*
 * Opens the path first and then judges the open descriptor, so the file checked is the file read,
 * even if the path is replaced meanwhile. The content gathers in a local buffer and reaches the
 * caller only at the end of the file; with any other result the caller's array stays empty.
 */
#include "platform/SmallFiles.h"

#include "platform/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TSmallFileRead ReadSmallFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* why)
{
    bytes.clear();
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return TSmallFileRead::Refused;
    };
    // Not blocking: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A link whose target is gone gives ENOENT too, so it counts as Missing, not Refused.
        if (errno == ENOENT)
            return TSmallFileRead::Missing;
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const TUniqueFd file(fd);
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("not a regular file"));
    if (info.st_size > maxBytes)
        return refuse(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // The file may grow while it is read: never more than the bound.
    QByteArray read;
    read.reserve(qsizetype(info.st_size) + 1);
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        read.append(chunk, n);
        // Tested after each chunk, so the buffer exceeds the bound by at most 64 KiB before the
        // refusal; exactly maxBytes still passes.
        if (read.size() > maxBytes)
            return refuse(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    bytes = read;
    return TSmallFileRead::Read;
}
