#include "platform/NamedResources.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QResource>

namespace {

// Resource paths by lowercased name (file name without extension, and full file name), built by
// one walk through the resource tree. Resources can be registered at any time (static
// initialisers, a window that registers its own pictures, tests), so a name missing from the
// index makes a new walk before it counts as missing.
class ResourceIndex {
public:
    QString Find(const QString& name)
    {
        const QString key = name.toLower();
        const QMutexLocker lock(&mutex_);
        auto found = paths_.constFind(key);
        if (found == paths_.constEnd()) {
            Rebuild();
            found = paths_.constFind(key);
            if (found == paths_.constEnd())
                return {};
        }
        return *found;
    }

private:
    void Rebuild()
    {
        paths_.clear();
        // The first resource of a name in the walk's order is the one found.
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(QLatin1String(":/qt-project.org")))
                continue;
            const QFileInfo info(path);
            for (const QString& key : {info.completeBaseName().toLower(), info.fileName().toLower()}) {
                if (!paths_.contains(key))
                    paths_.insert(key, path);
            }
        }
    }

    QMutex mutex_;
    QHash<QString, QString> paths_;
};

} // namespace

QString FindResourcePath(const QString& name)
{
    if (name.isEmpty())
        return {};
    static ResourceIndex index;
    return index.Find(name);
}

bool LoadNamedResource(const QString& name, QByteArray& bytes)
{
    const QString path = FindResourcePath(name);
    if (path.isEmpty())
        return false;
    // A resource stored uncompressed is handed out in place, without a copy: the program's
    // resources are compiled in and stay registered for its whole run.
    const QResource resource(path);
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    else
        bytes = resource.uncompressedData();
    return !bytes.isEmpty();
}
