#include "update/Init7z.h"

#include "platform/NamedResources.h"
#include "settings/UnitGlobalVars.h"
#include "util/UserFolders.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Compares through a mapping of the file: the library is some megabytes, and this runs at every
// start, where reading it into memory would cost more than the comparison itself.
bool FileEquals(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    if (bytes.isEmpty())
        return true;
    if (const uchar* mapped = file.map(0, bytes.size()))
        return QByteArrayView(mapped, bytes.size()) == bytes;
    return file.readAll() == bytes;
}

} // namespace

bool Init7z(const QString& targetPath)
{
    QByteArray library;
    if (!LoadNamedResource(QStringLiteral("LIB7Z"), library))
        return false;
    if (FileEquals(targetPath, library))
        return true;
    QSaveFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(library) != library.size())
        return false;
    if (!out.commit())
        return false;
    QFile::setPermissions(targetPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    return true;
}

bool Init7z()
{
    // The system's library is the package manager's to keep.
    if (ArchiveLibPath == SystemArchiveLibPath())
        return QFileInfo(ArchiveLibPath).isFile();
    return Init7z(ArchiveLibPath);
}
