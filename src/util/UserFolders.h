#pragma once
// Where the client keeps its user's files, and how it was installed. One place decides it:
//  - a portable installation (a file "portable.txt" in the program's folder; build folders have
//    one) keeps config.xml, recent-searches.txt, Log/ and TW_tmp/ beside the executable;
//  - any other keeps them in the user's XDG base directories: config.xml and recent-searches.txt
//    in $XDG_CONFIG_HOME/quillfen/, Log/ in $XDG_STATE_HOME/quillfen/, TW_tmp/ in
//    $XDG_CACHE_HOME/quillfen/ (each "quillfen" folder made with mode 0700 when missing).
// A client installed by the system's package manager (a file "package-managed" that the
// package installs beside it), or in a folder that the user cannot write, does not update itself.
#include <QString>
#include <QStringList>

enum class TUserFolder {
    Config, // config.xml, recent-searches.txt
    State,  // Log/
    Cache,  // TW_tmp/
};

// Whether the program's folder holds "portable.txt".
bool IsPortableInstallation();

// The folder for one kind of file, with a trailing "/": the program's folder when portable, else
// XdgUserFolder(kind).
QString UserFolder(TUserFolder kind);
// The user's XDG folder of that kind + "quillfen/" ($XDG_CONFIG_HOME, $XDG_STATE_HOME or
// $XDG_CACHE_HOME when absolute, else ~/.config, ~/.local/state or ~/.cache), made with mode
// 0700 when it is missing.
QString XdgUserFolder(TUserFolder kind);

// Whether updates come from the system's package manager: the package marked the program's
// folder (a file "package-managed"), or this user cannot write it. The client then makes no
// update run of its own.
bool UpdatesFromPackageManager();
bool UpdatesFromPackageManager(const QString& programFolder);

// The system's 7-Zip library (Debian's p7zip-full), used where the client cannot write its own.
QString SystemArchiveLibPath();

// Once, at the start of a client that is not portable: moves config.xml, recent-searches.txt and
// Log/ that an earlier version kept in programFolder to the user's folders, each only when it is
// the user's own and the user's folder holds none yet. What cannot be moved (a folder the user cannot write) is
// copied. Never raises; returns what was moved or copied, for the log.
QStringList MoveEarlierUserFiles(const QString& programFolder);
