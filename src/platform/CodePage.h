#pragma once
// The client's 8-bit code page ("ANSI text"): GBK by default. Request bodies, answers decoded
// "with the code page", config.xml, the log and the update description use it.
#include <QByteArray>
#include <QString>

// Sets the iconv name of the code page (for example "GBK" or "CP936"); returns false and keeps
// the previous one when iconv does not know the name.
bool SetAnsiCodePage(const QByteArray& iconvName);
QByteArray AnsiCodePage();

// Text to code-page bytes; a character that the code page cannot hold becomes "?".
QByteArray ToAnsi(const QString& text);
// Code-page bytes to text; a byte sequence that is not valid becomes U+FFFD.
QString FromAnsi(const QByteArray& bytes);
