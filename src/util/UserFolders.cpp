#include "util/UserFolders.h"

#include "platform/ModulePath.h"
#include "util/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Plain literals: the settings ask before this file's objects would be made.
constexpr QLatin1String kPortableMark("portable.txt");
constexpr QLatin1String kPackageMark("package-managed");
constexpr QLatin1String kOwnFolder("quillfen/");

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The user's XDG folder of that kind, without "quillfen/".
QString BaseFolder(TUserFolder kind)
{
    switch (kind) {
    case TUserFolder::Config:
        return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    case TUserFolder::Cache:
        return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    case TUserFolder::State:
        break;
    }
    // Qt knows no state folder before 6.7; the XDG rule: an absolute $XDG_STATE_HOME, else
    // ~/.local/state.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    return WithSlash(QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state"));
}

// Copies a file with its bytes and the user's rights alone; the copy replaces nothing.
bool CopyPrivately(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool MoveFile(const QString& from, const QString& to)
{
    if (QFile::rename(from, to))
        return true;
    return CopyPrivately(from, to);
}

bool MoveFolder(const QString& from, const QString& to)
{
    if (QDir().rename(from, to))
        return true;
    bool copied = false;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        PreparePrivateFolder(QFileInfo(target).path());
        copied = CopyPrivately(path, target) || copied;
    }
    return copied;
}

} // namespace

QString SystemArchiveLibPath()
{
    return QStringLiteral("/usr/lib/p7zip/7z.so");
}

bool IsPortableInstallation()
{
    static const bool portable = QFileInfo::exists(GetModuleFolder() + kPortableMark);
    return portable;
}

QString UserFolder(TUserFolder kind)
{
    return IsPortableInstallation() ? GetModuleFolder() : XdgUserFolder(kind);
}

QString XdgUserFolder(TUserFolder kind)
{
    const QString folder = BaseFolder(kind) + kOwnFolder;
    PreparePrivateFolder(folder);
    return folder;
}

bool UpdatesFromPackageManager()
{
    return UpdatesFromPackageManager(GetModuleFolder());
}

bool UpdatesFromPackageManager(const QString& programFolder)
{
    const QString folder = WithSlash(programFolder);
    return QFileInfo::exists(folder + kPackageMark) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

QStringList MoveEarlierUserFiles(const QString& programFolder)
{
    QStringList moved;
    // Only the user's own: in a folder that several users run the client from, another user's
    // history or login is not this user's to take.
    const auto own = [](const QString& path, bool folder) {
        const QFileInfo info(path);
        return (folder ? info.isDir() : info.isFile()) && !info.isSymLink() && info.ownerId() == ::geteuid();
    };
    try {
        const QString from = WithSlash(programFolder);
        for (const QString& name : {QStringLiteral("config.xml"), QStringLiteral("recent-searches.txt")}) {
            if (!own(from + name, false))
                continue;
            const QString target = XdgUserFolder(TUserFolder::Config) + name;
            if (!QFileInfo::exists(target) && MoveFile(from + name, target))
                moved.append(from + name);
        }
        const QString log = from + QStringLiteral("Log");
        if (own(log, true)) {
            const QString target = XdgUserFolder(TUserFolder::State) + QStringLiteral("Log");
            if (!QFileInfo::exists(target) && MoveFolder(log, target))
                moved.append(log);
        }
    } catch (...) {
        // Moving over never stops the start.
    }
    return moved;
}
