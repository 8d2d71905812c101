#pragma once
// The queue file that tells the updater which staged files to install: one full path per line,
// lines separated by CR LF, no line end after the last.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Appends Text to the queue file: opens it for writing, exclusively, as an existing file or else
// as a new one, and writes Text at its end without adding a line end. Does nothing when the file
// can be neither opened nor created, or when what stands there is not a plain file of this user
// (a link is never followed, a pipe never waited on); every error is swallowed.
void WriteUpdateQueue(const QString& queueFilePath, const QByteArray& text);
// The same for the client's queue file, UpdateQueueFilePath.
void WriteUpdateQueue(const QByteArray& text);

enum class TQueueRead { Missing, Read, Refused };
// Reads the queue file under the same rules: Missing when there is none, Refused (with the
// reason in why) when it cannot be read, is not a plain file of this user or holds more than
// kMaxUpdateQueueBytes.
constexpr qint64 kMaxUpdateQueueBytes = 16 * 1024 * 1024;
TQueueRead ReadUpdateQueueFile(const QString& queueFilePath, QByteArray& text, QString& why);

// The queue file's text for a list of staged paths (UTF-8: the paths are file names for Linux).
QByteArray FormatUpdateQueue(const QStringList& stagedPaths);
// The paths listed in a queue file's text; empty lines are dropped.
QStringList ParseUpdateQueue(const QByteArray& text);
