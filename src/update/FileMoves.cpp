/*
 * Moves a file by rename, and copies only when rename reports two different file systems; even
 * then a rename puts the finished copy in place.
 */
#include "update/FileMoves.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool MoveFileReplacing(const QString& source, const QString& target, QString& error)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        error = QStringLiteral("cannot move %1 to %2: %3")
                    .arg(source, target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses an existing target, so a leftover from an interrupted move has to go
    // first.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        error = QStringLiteral("cannot copy %1 to %2").arg(source, part);
        return false;
    }
    struct stat info { };
    if (::stat(from.constData(), &info) == 0)
        ::chmod(QFile::encodeName(part).constData(), info.st_mode & 07777);
    if (std::rename(QFile::encodeName(part).constData(), to.constData()) != 0) {
        // The reason is read from errno before remove can change it.
        error =
            QStringLiteral("cannot move %1 to %2: %3").arg(part, target, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(part);
        return false;
    }
    // The move already counts as done: a source that cannot be removed stays, and the result is
    // still true.
    QFile::remove(source);
    return true;
}
