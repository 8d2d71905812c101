#pragma once
// The queue file that tells the updater which staged files to install: one full path per line,
// lines separated by CR LF, no line end after the last.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Appends Text to the queue file: opens it for writing, exclusively, as an existing file or else
// as a new one, and writes Text at its end without adding a line end. Does nothing when the file
// can be neither opened nor created; every error is swallowed.
void WriteUpdateQueue(const QString& queueFilePath, const QByteArray& text);
// The same for the client's queue file, UpdateQueueFilePath.
void WriteUpdateQueue(const QByteArray& text);

// The queue file's text for a list of staged paths (UTF-8: the paths are file names for Linux).
QByteArray FormatUpdateQueue(const QStringList& stagedPaths);
// The paths listed in a queue file's text; empty lines are dropped.
QStringList ParseUpdateQueue(const QByteArray& text);
