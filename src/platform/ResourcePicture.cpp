/*
 * Picks the path that suits the application's pixel ratio, loads it as a pixmap, and marks a
 * double-size picture with ratio 2.
 */
#include "platform/ResourcePicture.h"

#include "platform/NamedResources.h"

#include <QGuiApplication>

QPixmap LoadResourcePicture(const QString& name)
{
    const QString path = FindPicturePath(name, qApp ? qApp->devicePixelRatio() : 1.0);
    if (path.isEmpty())
        return {};
    QPixmap picture(path);
    if (path.endsWith(QLatin1String("@2x.png"), Qt::CaseInsensitive))
        picture.setDevicePixelRatio(2);
    return picture;
}
