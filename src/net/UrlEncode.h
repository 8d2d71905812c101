#pragma once
#include <QByteArray>

// Percent-encoding of a byte string up to its end or its first zero byte: letters, digits and
// !$'()*-.@_ stay, a space becomes "+", every other byte becomes %XX (upper-case hex).
QByteArray UrlEncodeAnsi(const QByteArray& bytes);
