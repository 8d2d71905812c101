#pragma once
#include <QString>

bool IsExistingDirectory(const QString& path);
// The temporary folder with a trailing "/"; the executable's folder when that does not exist.
QString GetTempDir();

// A folder of this user alone, with a trailing "/", for files that no other user may plant or
// read (the update queue): $XDG_RUNTIME_DIR when it is an absolute path of a folder (not a link)
// owned by the user and closed to everyone else; otherwise "quillfen/" in the user's cache
// folder ($XDG_CACHE_HOME when absolute, else ~/.cache). Nothing is created here.
QString GetUserPrivateDir();

// Makes folder when it is missing, and every missing folder above it, each with mode 0700, and
// checks that folder is this user's alone: a folder, not a link, owned by the user, closed to
// group and others (the user's own folder with a wider mode is closed again). False, with the
// reason in why, when it is not.
bool PreparePrivateFolder(const QString& folder, QString* why = nullptr);
