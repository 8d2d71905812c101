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
        // Qt's own resources (":/qt-project.org", hundreds of style pictures) are not walked.
        // The first resource of a name in the walk's order is the one found.
        QDirIterator top(QStringLiteral(":/"), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        while (top.hasNext()) {
            const QString path = top.next();
            if (path == QLatin1String(":/qt-project.org"))
                continue;
            if (!top.fileInfo().isDir()) {
                Add(path);
                continue;
            }
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                Add(it.next());
        }
    }

    // Indexes path under its file name and under that name without its last extension.
    void Add(const QString& path)
    {
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        for (const QString& key : {dot < 0 ? fileName : fileName.left(dot), fileName}) {
            if (!paths_.contains(key))
                paths_.insert(key, path);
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

QString FindPicturePath(const QString& name, double devicePixelRatio)
{
    if (devicePixelRatio > 1 && !name.isEmpty()) {
        const QString doubled = FindResourcePath(name + QStringLiteral("@2x"));
        if (!doubled.isEmpty())
            return doubled;
    }
    return FindResourcePath(name);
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
