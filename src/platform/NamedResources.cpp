#include "platform/NamedResources.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QString FindResourcePath(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Resources can be registered at any time (static initialisers of executables, tests), so
    // the tree is searched on each call; it is small.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(QLatin1String(":/qt-project.org")))
            continue;
        const QFileInfo info(path);
        if (info.completeBaseName().compare(name, Qt::CaseInsensitive) == 0
            || info.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

bool LoadNamedResource(const QString& name, QByteArray& bytes)
{
    const QString path = FindResourcePath(name);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return !bytes.isEmpty();
}
