#pragma once
// The error log: one line per caught error, in Log/YYYY-MM-DD/<name>_YYYY-MM-DD HH-MM.log under
// the user's state folder (see UserFolders.h; the executable's folder when portable). Lines are
// code-page text followed by CR LF.
#include <QByteArray>
#include <QString>

inline const QString ErrorLogName = QStringLiteral("E1");

// Dated: Name is the log name and the path is built as above. Not dated: Name is the full path
// of the file to append to. Never raises; a line that cannot be written is dropped. Writers of
// this process are serialised (and other processes by a file lock), so no line is lost to a
// collision.
void WriteLogLine(const QString& name, const QByteArray& line, bool dated);

// The folder that holds Log/ (UserFolder(TUserFolder::State) unless changed, for tests and tools).
void SetLogBaseFolder(const QString& folder);
QString LogBaseFolder();
