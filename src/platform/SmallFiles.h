#pragma once
// The client's own small files (its settings, searches, queue, journal) and the folders it makes
// for them. Only a regular file of a bounded size is read (a link to one is followed): a device,
// a pipe, a folder or a larger file is refused before anything is read, so that no planted link
// to /dev/zero or a pipe can fill memory or hold the program.
#include <QByteArray>
#include <QString>

enum class TSmallFileRead { Read, Missing, Refused };

// Reads the whole file into bytes when it is regular and at most maxBytes long. why (when given)
// tells the reason of a refusal.
TSmallFileRead ReadSmallFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);

// Makes folder and any missing folder above it, each new one with mode 0700 (the user's alone);
// true when folder is a folder afterwards.
bool MakePrivateFolders(const QString& folder);
