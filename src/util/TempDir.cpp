#include "util/TempDir.h"

#include "platform/ModulePath.h"

#include <QFileInfo>

bool IsExistingDirectory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString GetTempDir()
{
    const QString temp = GetSystemTempPath();
    return IsExistingDirectory(temp) ? temp : GetModuleFolder();
}
