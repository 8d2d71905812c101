#include "results/SkinPixmap.h"

#include "platform/NamedResources.h"

#include <QHash>

static void RegisterSkinResources()
{
    Q_INIT_RESOURCE(main_skin);
}

QPixmap LoadResBitmap(const QString& name)
{
    static const bool registered = (RegisterSkinResources(), true);
    Q_UNUSED(registered);
    // Never destroyed: pixmaps must not outlive the application object, and the cache lives as
    // long as the program.
    static auto& decoded = *new QHash<QString, QPixmap>;
    const QString key = name.toLower();
    const auto it = decoded.constFind(key);
    if (it != decoded.constEnd())
        return *it;
    QByteArray bytes;
    if (!LoadNamedResource(name, bytes))
        throw ESkinError("Skin picture not found: " + name.toStdString());
    QPixmap picture;
    if (!picture.loadFromData(bytes, "PNG"))
        throw ESkinError("Skin picture cannot be decoded: " + name.toStdString());
    decoded.insert(key, picture);
    return picture;
}
