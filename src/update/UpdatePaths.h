#pragma once
// Where the items of an update package are staged. Archive paths are "/"-separated; the base
// folder is the folder (with trailing "/") of the item that is the client's executable.
#include <QString>

// The file-name part and the folder part (with trailing "/", or empty) of an archive path.
QString ArchiveFileName(const QString& itemPath);
QString ArchiveFolder(const QString& itemPath);

// The item's path relative to the base folder: common leading folders are removed, each
// remaining level of the base folder adds "../", then come the item's remaining folders and its
// file name. With an empty base folder it is the item's whole path.
QString RelativeToBase(const QString& itemPath, const QString& baseFolder);

// A relative path in clean form ("a/b") when it names a file inside the folder it is relative
// to; empty when it is absolute, climbs above that folder, or names no file.
QString ContainedRelativePath(const QString& relativePath);

// The update's folders of an app folder (which ends with "/"): inside it for a portable
// installation, else in the user's cache folder (see UserFolders.h).
QString UpdateFolderOf(const QString& appFolder);  // app folder (or cache folder) + "TW_tmp/"
QString StagingFolderOf(const QString& appFolder); // app folder + "TW_tmp/tmp/"
QString PackageFileOf(const QString& appFolder);   // update folder + "client.tmp"
