#pragma once
// The small UTF-8 text files of the user's own that the client keeps beside config.xml (the
// recent searches, the window's choices): read whole within a bound, replaced whole, mode 0600.
#include <QByteArray>
#include <QString>

// The file's text; empty when it is missing or refused (not a regular file, or larger than
// maxBytes), and a refusal is logged. Never raises.
QString ReadUserTextFile(const QString& fileName, qint64 maxBytes);

// Replaces the file with text, never leaving it half written, readable by the user alone. False
// when it could not be written.
bool SaveUserTextFile(const QString& fileName, const QByteArray& text);
