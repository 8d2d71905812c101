#pragma once
#include <QString>

bool IsExistingDirectory(const QString& path);
// The temporary folder with a trailing "/"; the executable's folder when that does not exist.
QString GetTempDir();
