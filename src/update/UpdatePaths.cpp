#include "update/UpdatePaths.h"

#include "util/UserFolders.h"

#include <QDir>
#include <QStringList>

QString ArchiveFileName(const QString& itemPath)
{
    // Without a slash lastIndexOf gives -1, so the cut falls at 0: the whole path is the name and
    // ArchiveFolder is empty.
    return itemPath.mid(itemPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ArchiveFolder(const QString& itemPath)
{
    return itemPath.left(itemPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RelativeToBase(const QString& itemPath, const QString& baseFolder)
{
    if (baseFolder.isEmpty())
        return itemPath;
    const QStringList base = baseFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList folders = ArchiveFolder(itemPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    // Base "a/b/" and item "a/c/x.txt" share one folder, so the result is "../c/x.txt".
    while (common < base.size() && common < folders.size() && base.at(common) == folders.at(common))
        ++common;
    QString rel;
    for (qsizetype i = common; i < base.size(); ++i)
        rel += QStringLiteral("../");
    for (qsizetype i = common; i < folders.size(); ++i)
        rel += folders.at(i) + QLatin1Char('/');
    return rel + ArchiveFileName(itemPath);
}

QString ContainedRelativePath(const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')))
        return {};
    // Cleaning comes before the tests so that inner climbs show: "a/../../b" becomes "../b" and is
    // refused, while "a/../b" passes as "b".
    const QString clean = QDir::cleanPath(relativePath);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")) || clean.startsWith(QLatin1Char('/')))
        return {};
    // A path that ends in a folder reference names no file.
    if (relativePath.endsWith(QLatin1Char('/')) || relativePath.endsWith(QLatin1String("/."))
        || relativePath.endsWith(QLatin1String("/..")) || relativePath == QLatin1String("."))
        return {};
    return clean;
}

QString UpdateFolderOf(const QString& appFolder)
{
    return (IsPortableInstallation() ? appFolder : UserFolder(TUserFolder::Cache)) + QStringLiteral("TW_tmp/");
}

QString StagingFolderOf(const QString& appFolder)
{
    return UpdateFolderOf(appFolder) + QStringLiteral("tmp/");
}

QString PackageFileOf(const QString& appFolder)
{
    return UpdateFolderOf(appFolder) + QStringLiteral("client.tmp");
}
