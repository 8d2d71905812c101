#include "results/SkinPixmap.h"

#include "platform/NamedResources.h"
#include "platform/ResourcePicture.h"

#include <QHash>

QPixmap LoadResBitmap(const QString& name)
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(main_skin);
        return true;
    }();
    Q_UNUSED(registered);
    // Never destroyed: pixmaps must not outlive the application object, and the cache lives as
    // long as the program.
    static auto& decoded = *new QHash<QString, QPixmap>;
    const QString key = name.toLower();
    const auto it = decoded.constFind(key);
    if (it != decoded.constEnd())
        return *it;
    if (FindResourcePath(name).isEmpty())
        throw ESkinError("Skin picture not found: " + name.toStdString());
    const QPixmap picture = LoadResourcePicture(name);
    if (picture.isNull())
        throw ESkinError("Skin picture cannot be decoded: " + name.toStdString());
    decoded.insert(key, picture);
    return picture;
}
