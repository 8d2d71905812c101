#include "results/SkinPixmap.h"

#include "platform/ResourcePictures.h"

#include <QHash>

// Defined by the skin's resource library, from its pictures decoded while building.
void RegisterSkinPictures();

static void RegisterSkinResourcesOnce()
{
    Q_INIT_RESOURCE(main_skin);
    RegisterSkinPictures();
}

void RegisterSkinResources()
{
    static const bool registered = (RegisterSkinResourcesOnce(), true);
    Q_UNUSED(registered);
}

QPixmap LoadResBitmap(const QString& name)
{
    RegisterSkinResources();
    // Never destroyed: pixmaps must not outlive the application object, and the cache lives as
    // long as the program.
    static auto& decoded = *new QHash<QString, QPixmap>;
    const QString key = name.toLower();
    const auto it = decoded.constFind(key);
    if (it != decoded.constEnd())
        return *it;
    QImage image;
    switch (DecodeResourcePicture(name, image)) {
    case TResourcePicture::Missing:
        throw ESkinError("Skin picture not found: " + name.toStdString());
    case TResourcePicture::Undecodable:
        throw ESkinError("Skin picture cannot be decoded: " + name.toStdString());
    case TResourcePicture::Decoded:
        break;
    }
    const QPixmap picture = QPixmap::fromImage(std::move(image));
    decoded.insert(key, picture);
    return picture;
}
