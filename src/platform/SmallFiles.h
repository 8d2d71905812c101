#pragma once
// Reading the client's own small files (its settings, searches, queue, journal). Only a regular
// file of a bounded size is read (a link to one is followed): a device, a pipe, a folder or a
// larger file is refused before anything is read, so that no planted link to /dev/zero or a pipe
// can fill memory or hold the program.
#include <QByteArray>
#include <QString>

enum class TSmallFileRead { Read, Missing, Refused };

// Reads the whole file into bytes when it is regular and at most maxBytes long. why (when given)
// tells the reason of a refusal.
TSmallFileRead ReadSmallFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* why = nullptr);
