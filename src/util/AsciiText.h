#pragma once
// Text rules that look at ASCII only: trimming the spaces and control characters at both ends, and
// folding the letters A-Z onto a-z. Nothing outside ASCII is folded: a byte of the code page's
// double-byte characters stays as it is, and so does a character such as the Kelvin sign, which
// must never pass for "k".
#include <QByteArrayView>
#include <QStringView>

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Equal after folding A-Z onto a-z; every other character must match exactly.
inline bool SameAsciiText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (pa[i] != pb[i] && AsciiLower(pa[i]) != AsciiLower(pb[i]))
            return false;
    }
    return true;
}

// Whether text holds part anywhere, A-Z and a-z taken as the same; an empty part is always held.
inline bool ContainsAsciiText(QStringView text, QStringView part)
{
    const qsizetype last = text.size() - part.size();
    for (qsizetype at = 0; at <= last; ++at) {
        if (SameAsciiText(text.sliced(at, part.size()), part))
            return true;
    }
    return false;
}

inline bool SameAsciiText(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Without the code units up to U+0020 (spaces and control characters) at both ends.
inline QStringView TrimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const char16_t* p = text.utf16();
    while (begin < end && p[begin] <= u' ')
        ++begin;
    while (end > begin && p[end - 1] <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// Without the bytes up to 0x20 at both ends.
inline QByteArrayView TrimControls(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.sliced(begin, end - begin);
}
