#include "util/ErrorLog.h"

#include "platform/ModulePath.h"
#include "platform/WholeTransfers.h"
#include "util/TempDir.h"
#include "util/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gWriteLock;
std::mutex gBaseLock;
QString gBaseFolder;

} // namespace

void SetLogBaseFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(gBaseLock);
    gBaseFolder = folder;
    if (!gBaseFolder.isEmpty() && !gBaseFolder.endsWith(QLatin1Char('/')))
        gBaseFolder += QLatin1Char('/');
}

QString LogBaseFolder()
{
    {
        std::lock_guard<std::mutex> lock(gBaseLock);
        if (!gBaseFolder.isEmpty())
            return gBaseFolder;
    }
    return UserFolder(TUserFolder::State);
}

void WriteLogLine(const QString& name, const QByteArray& line, bool dated)
{
    try {
        // The lock also covers the clock reading: the C library's time zone set-up behind it
        // keeps its own lock, which the thread checker cannot see, so two threads logging at once
        // would look like a race on its state.
        std::lock_guard<std::mutex> lock(gWriteLock);
        QString path = name;
        if (dated) {
            // One clock reading for both names, so a line at midnight never lands in the
            // previous day's folder under the next day's file name.
            const QDateTime now = QDateTime::currentDateTime();
            const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
            path = LogBaseFolder() + QStringLiteral("Log/") + day + QLatin1Char('/') + name + QLatin1Char('_')
                   + now.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(".log");
        }
        const QString folder = QFileInfo(path).path();
        // The log's folders and files are the user's alone.
        if (!path.contains(QLatin1Char('/')) || !PreparePrivateFolder(folder))
            return;

        const QByteArray file = QFile::encodeName(path);
        int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        off_t end = -1;
        if (::flock(fd, LOCK_EX) == 0 && (end = ::lseek(fd, 0, SEEK_END)) >= 0) {
            const QByteArray text = line + "\r\n";
            // A line that does not fit (a full disk) is taken back whole: the log never ends in
            // half a line that the next one would run on from.
            if (!WriteWhole(fd, text.constData(), static_cast<size_t>(text.size())))
                (void)::ftruncate(fd, end);
        }
        ::close(fd);
    } catch (...) {
        // The log never disturbs its caller.
    }
}
