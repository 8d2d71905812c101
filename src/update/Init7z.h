#pragma once
#include <QString>

// Writes 7-Zip's library from the resource "LIB7Z" to targetPath when the file there is missing
// or differs from the resource; an equal file is left untouched. The new file replaces the old
// one in a single rename, so a copy that a running update has loaded is never changed in place.
// True when the file equals the resource afterwards; nothing is reported otherwise (the update
// then fails on its own).
bool Init7z(const QString& targetPath);
// The same for ArchiveLibPath, beside the executable; the system's library is only looked for.
bool Init7z();
