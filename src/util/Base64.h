#pragma once
// Base64 with the standard alphabet and "=" padding.
#include <QByteArray>
#include <QString>

class QIODevice;

// Encodes Source from its position to its end into Dest, in lines of 76 characters each
// followed by CR LF, as MIME does.
void Base64EncodeStream(QIODevice& source, QIODevice& dest);
// The code-page bytes of Text, encoded with Base64EncodeStream, read back as code-page text.
QString Base64EncodeText(const QString& text);

// Plain Base64 without line breaks.
QByteArray Base64EncodeAnsi(const QByteArray& bytes);
// The inverse, in groups of four characters: a trailing group of fewer than four is ignored,
// a padded group does not stop the decoding, and characters outside the alphabet count as 0.
QByteArray Base64DecodeAnsi(const QByteArray& text);
