#include "results/SkinPixmap.h"

#include "platform/NamedResources.h"

#include <QHash>

QPixmap LoadResBitmap(const QString& name)
{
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
