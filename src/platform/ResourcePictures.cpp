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
            if (!pending_.remove(key))
                return false;
            batches = batches_;
        }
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

} // namespace

void DecodeResourcePicturesAhead(const QStringList& names)
{
    Ahead().Start(names);
}

TResourcePicture DecodeResourcePicture(const QString& name, QImage& image)
{
    Picture picture;
    // A resource that was not registered yet when decoding ahead began is looked up again.
    if (!Ahead().Take(name, picture) || picture.result == TResourcePicture::Missing)
        picture = Decode(name);
    image = picture.image;
    return picture.result;
}
