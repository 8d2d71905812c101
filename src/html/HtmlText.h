#pragma once
// Small text rules the HTML parser and its readers share.
#include <QString>
#include <QStringView>

// Index of the first occurrence of needle in text at or after from, folding ASCII letters only;
// -1 when absent. needle must not be empty.
qsizetype IndexOfSameText(QStringView text, QStringView needle, qsizetype from);

// The kinds of character the scanner tells apart inside a tag.
enum class HtmlCharKind { WhiteSpace, Quote, EqualsSign, Other };

inline HtmlCharKind KindOf(char16_t c)
{
    switch (c) {
    case 9:
    case 10:
    case 13:
    case 32:
        return HtmlCharKind::WhiteSpace;
    case u'"':
    case u'\'':
        return HtmlCharKind::Quote;
    case u'=':
        return HtmlCharKind::EqualsSign;
    default:
        return HtmlCharKind::Other;
    }
}

// Length of the tag name at the start of a tag source: the run of characters of kind Other.
inline qsizetype TagNameLength(QStringView source)
{
    const char16_t* p = source.utf16();
    qsizetype n = 0;
    while (n < source.size() && KindOf(p[n]) == HtmlCharKind::Other)
        ++n;
    return n;
}

// An attribute value read as an integer: leading spaces, one sign, "$", "x" or "0x" for
// hexadecimal, then digits and nothing else; the value must fit a signed 32-bit integer.
// Anything else gives fallback.
qint32 HtmlStrToIntDef(QStringView text, qint32 fallback);
