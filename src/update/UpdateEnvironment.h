#pragma once
// Everything an update run reads from outside: where the client lives, where the maker's files
// are, and the keys. Taken from the settings by default; tests and tools point it elsewhere.
#include <QByteArray>
#include <QString>

struct TUpdateEnvironment {
    QString AppFolder;       // the client's folder, with trailing "/"
    QString ClientExeName;   // the client's executable file name there (empty: MainExeName)
    QString InfoUrl;         // the update description
    QString PackUrl;         // the update package; its signature is at PackUrl + ".sig"
    QString LibraryPath;     // full path of 7-Zip's library
    QString QueueFilePath;   // the queue file handed to the updater
    QString ArchivePassword; // the package archive's password
    QByteArray PublicKey;    // the key that packages must be signed with

    // The running client's values: the executable's folder and file name, UpdateInfoUrl, UpdatePackUrl,
    // ArchiveLibPath, UpdateQueueFilePath, UpdateArchivePassword and the compiled-in key.
    static TUpdateEnvironment FromSettings();
};
