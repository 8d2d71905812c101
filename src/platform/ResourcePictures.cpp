/*
 * Answers a request for a picture by name from three sources in turn: pixels built into the
 * program, a picture decoded earlier on a worker thread, or a decode on the calling thread. Two
 * process-wide stores, each with its own mutex, hold the built-in table and the batches decoded
 * ahead, both keyed by lowercased name. Built-in pictures need to be registered before decoding
 * ahead starts, since only names already found there are left out of the batch.
 */
#include "platform/ResourcePictures.h"

#include "platform/NamedResources.h"
#include "platform/PngImage.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <future>
#include <vector>

namespace {

struct Picture {
    TResourcePicture result = TResourcePicture::Missing;
    QImage image;
};

Picture Decode(const QString& name)
{
    Picture picture;
    QByteArray bytes;
    if (!LoadNamedResource(name, bytes))
        return picture;
    picture.result = DecodePng(bytes, picture.image) ? TResourcePicture::Decoded : TResourcePicture::Undecodable;
    return picture;
}

// The pictures decoded ahead, by lowercased name; each is handed out once.
class DecodedAhead {
public:
    void Start(const QStringList& names)
    {
        // The names and their batch go in under one lock, so a Take that finds a name pending also
        // finds the batch that will hold it.
        const QMutexLocker lock(&mutex_);
        for (const QString& name : names)
            pending_.insert(name.toLower());
        batches_.push_back(std::async(std::launch::async, [names] {
                               QHash<QString, Picture> decoded;
                               for (const QString& name : names)
                                   decoded.insert(name.toLower(), Decode(name));
                               return decoded;
                           }).share());
    }

    // True with the picture when the name was decoded ahead and not yet taken.
    bool Take(const QString& name, Picture& picture)
    {
        const QString key = name.toLower();
        std::vector<Batch> batches;
        {
            const QMutexLocker lock(&mutex_);
            // Removing the name claims the picture: when two threads ask for the same one, the
            // second gets false here and decodes it itself.
            if (!pending_.remove(key))
                return false;
            // The futures are copied so that the wait in get() happens without the lock; otherwise
            // a slow batch would block Start and other calls to Take.
            batches = batches_;
        }
        // Batches are tried from the oldest, so a name in the second batch also waits for the
        // first to finish.
        for (const Batch& batch : batches) {
            const QHash<QString, Picture>& decoded = batch.get();
            const auto found = decoded.constFind(key);
            if (found != decoded.constEnd()) {
                picture = *found;
                return true;
            }
        }
        return false;
    }

private:
    using Batch = std::shared_future<QHash<QString, Picture>>;
    QMutex mutex_;
    QSet<QString> pending_;
    std::vector<Batch> batches_;
};

DecodedAhead& Ahead()
{
    static DecodedAhead ahead;
    return ahead;
}

class BuiltInPictures {
public:
    void Add(const TBuiltInPicture* pictures, int count)
    {
        const QMutexLocker lock(&mutex_);
        for (int i = 0; i < count; ++i) {
            const QString key = QString::fromUtf8(pictures[i].name).toLower();
            // The table keeps a pointer into the caller's array, which must therefore outlive it.
            if (!byName_.contains(key))
                byName_.insert(key, &pictures[i]);
        }
    }

    const TBuiltInPicture* Find(const QString& name)
    {
        const QMutexLocker lock(&mutex_);
        return byName_.value(name.toLower());
    }

private:
    QMutex mutex_;
    QHash<QString, const TBuiltInPicture*> byName_;
};

BuiltInPictures& BuiltIn()
{
    static BuiltInPictures pictures;
    return pictures;
}

// The picture over the program's own bytes: read-only, so that painting on it would copy it.
QImage ImageOf(const TBuiltInPicture& picture)
{
    // The row length is given outright: a width of 10 makes 40 bytes, with no padding.
    return QImage(picture.pixels, picture.width, picture.height, qsizetype(picture.width) * 4,
                  picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void RegisterBuiltInPictures(const TBuiltInPicture* pictures, int count)
{
    BuiltIn().Add(pictures, count);
}

void DecodeResourcePicturesAhead(const QStringList& names)
{
    QStringList toDecode;
    for (const QString& name : names)
        if (!BuiltIn().Find(name))
            toDecode << name;
    if (!toDecode.isEmpty())
        Ahead().Start(toDecode);
}

TResourcePicture DecodeResourcePicture(const QString& name, QImage& image)
{
    if (const TBuiltInPicture* builtIn = BuiltIn().Find(name)) {
        image = ImageOf(*builtIn);
        return TResourcePicture::Decoded;
    }
    Picture picture;
    // A resource that was not registered yet when decoding ahead began is looked up again.
    if (!Ahead().Take(name, picture) || picture.result == TResourcePicture::Missing)
        picture = Decode(name);
    image = picture.image;
    return picture.result;
}
