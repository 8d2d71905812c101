/*
 * Picks the folders for temporary and private files and closes a folder to everyone but this user.
 * Choosing and creating are separate steps: GetUserPrivateDir only works out a path, and
 * PreparePrivateFolder makes and checks the path it is given. Ownership is judged by the effective
 * user id, and nothing is kept between calls.
 */
#include "util/TempDir.h"

#include "platform/ModulePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsOwnClosedFolder(const QString& path)
{
    struct stat info { };
    // The mask 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and fails.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// path: absolute and clean.
void MakeMissingFolders(const QByteArray& path)
{
    // The deepest folder is tried first, and only ENOENT, a missing parent, leads upwards. Any
    // other failure, an existing folder included, is left for the caller's open to judge. With
    // only /a present, /a/b/c fails, /a/b is made, then /a/b/c is tried again.
    if (::mkdir(path.constData(), 0700) == 0 || errno != ENOENT)
        return;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return;
    MakeMissingFolders(path.left(slash));
    ::mkdir(path.constData(), 0700);
}

} // namespace

bool IsExistingDirectory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString GetTempDir()
{
    const QString temp = GetSystemTempPath();
    return IsExistingDirectory(temp) ? temp : GetModuleFolder();
}

QString GetUserPrivateDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && IsOwnClosedFolder(runtime))
        return WithSlash(runtime);
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = HomeFolder() + QStringLiteral("/.cache");
    return WithSlash(cache) + QStringLiteral("quillfen/");
}

bool PreparePrivateFolder(const QString& folder, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(folder, reason);
        return false;
    };
    // Cleaning drops a trailing slash, which would make the parent step yield the same folder
    // again and let open follow a link in spite of O_NOFOLLOW.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    MakeMissingFolders(path);
    // Checked and closed through one handle on the folder itself, never through a link.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOTDIR || errno == ELOOP ? QStringLiteral("not a folder")
                                                       : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info { };
    QString reason;
    if (::fstat(fd, &info) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (info.st_uid != ::geteuid())
        reason = QStringLiteral("owned by another user");
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        reason = QStringLiteral("open to other users");
    ::close(fd);
    return reason.isEmpty() || fail(reason);
}
