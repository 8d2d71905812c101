/*
 * Searches text without regard to ASCII case and reads attribute numbers strictly, so one stray
 * character yields the fallback.
 */
#include "html/HtmlText.h"

#include "util/AsciiText.h"

qsizetype IndexOfSameText(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    if (from < 0)
        from = 0;
    // Comparing the folded first character spares most positions the full comparison; reading it
    // is why needle must not be empty.
    const char16_t first = AsciiLower(needle.utf16()[0]);
    const char16_t* p = text.utf16();
    for (qsizetype i = from; i + n <= text.size(); ++i) {
        if (AsciiLower(p[i]) == first && SameAsciiText(text.mid(i, n), needle))
            return i;
    }
    return -1;
}

namespace {

int DigitValue(char16_t c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    // A letter is no digit in base 10: "a" gives 10, which is not below 10, so -1.
    return v < base ? v : -1;
}

} // namespace

qint32 HtmlStrToIntDef(QStringView text, qint32 fallback)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) {
        negative = p[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (p[i] == u'$' || p[i] == u'x' || p[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && p[i] == u'0' && (p[i + 1] == u'x' || p[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the sign or prefix, as in "-" or "0x", is no number.
    if (i >= n)
        return fallback;
    // The magnitude may reach 2^31 for a negative number; anything larger is out of range.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(p[i], base);
        if (digit < 0)
            return fallback;
        value = value * base + digit;
        // Checked after each digit, so value cannot outgrow 64 bits. "-2147483648" passes, while
        // "2147483648" gives fallback.
        if (value > limit)
            return fallback;
    }
    return qint32(negative ? -value : value);
}
