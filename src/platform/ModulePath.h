#pragma once
// The running executable's full file name and folder, and the system's temporary folder.
#include <QString>

// Full path of the running executable (/proc/self/exe), as UTF-8 text.
QString GetModuleFileName();
// Folder of the running executable with a trailing "/".
QString GetModuleFolder();
// $TMPDIR when set, else /tmp, with a trailing "/" (not checked for existence).
QString GetSystemTempPath();
