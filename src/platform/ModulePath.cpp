/*
 * Reads the executable's path from the system; both folder functions end their result in "/", so a
 * file name can be appended directly.
 */
#include "platform/ModulePath.h"

#include <QFile>
#include <QFileInfo>

QString GetModuleFileName()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString GetModuleFolder()
{
    QString folder = QFileInfo(GetModuleFileName()).absolutePath();
    // The root folder "/" already ends in its slash.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString GetSystemTempPath()
{
    QString path = qEnvironmentVariable("TMPDIR");
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
