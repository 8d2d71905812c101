#include "update/Init7z.h"

#include "app/UnitGlobalVars.h"
#include "platform/NamedResources.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool FileEquals(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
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
    QFile::setPermissions(targetPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

bool Init7z()
{
    return Init7z(ArchiveLibPath);
}
