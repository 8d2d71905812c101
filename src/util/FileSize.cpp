#include "util/FileSize.h"

#include "util/AsciiText.h"

#include <QLocale>

#include <iterator>

namespace {

// The system's decimal point, read once: asking QLocale for it each time costs more than the
// rest of the formatting.
const QString& DecimalPoint()
{
    static const QString point = QLocale::system().decimalPoint();
    return point;
}

// size / 2^shift with two decimals and the unit, "1.50 KB ". A byte count up to 2^53 divided by a
// power of two is exact in a double, so the text is worked out in integers: the same digits as
// QString::number(value, 'f', 2), which rounds the exact value half up, at a fraction of its cost.
QString FormatUnit(qint64 size, int shift, QLatin1StringView unit)
{
    constexpr qint64 kExactInDouble = qint64(1) << 53;
    const QString& point = DecimalPoint();
    if (size > kExactInDouble || point.size() != 1) {
        // Larger counts are rounded to a double first, as they always were.
        QString text = QString::number(static_cast<double>(size) / static_cast<double>(qint64(1) << shift), 'f', 2);
        if (point != QLatin1String("."))
            text.replace(QLatin1Char('.'), point);
        return text + QLatin1Char(' ') + unit + QLatin1Char(' ');
    }
    const auto scaled = static_cast<unsigned __int128>(size) * 100;
    quint64 hundredths = static_cast<quint64>((scaled + (static_cast<unsigned __int128>(1) << (shift - 1))) >> shift);
    // Written from the end: " KB ", two decimals, the point, the whole units.
    char16_t text[40];
    char16_t* at = std::end(text);
    *--at = u' ';
    for (qsizetype i = unit.size(); i-- > 0;)
        *--at = char16_t(uchar(unit[i].toLatin1()));
    *--at = u' ';
    *--at = char16_t(u'0' + hundredths % 10);
    *--at = char16_t(u'0' + hundredths / 10 % 10);
    *--at = point.front().unicode();
    hundredths /= 100;
    do {
        *--at = char16_t(u'0' + hundredths % 10);
        hundredths /= 10;
    } while (hundredths != 0);
    return QString(reinterpret_cast<const QChar*>(at), std::end(text) - at);
}

} // namespace

QString FormatFileSize(const QString& sizeText)
{
    // Sizes arrive as text from outside. Leading spaces and a sign are allowed. Sizes of 2 GiB
    // and more are read in 64 bits so that large files show their real size; text that is not
    // a number at all shows as 0 bytes.
    QStringView text = sizeText;
    while (text.startsWith(QLatin1Char(' ')))
        text = text.mid(1);
    bool ok = false;
    qint64 size = text.toLongLong(&ok, 10);
    if (!ok)
        size = 0;

    if (size / 1073741824 > 0)
        return FormatUnit(size, 30, QLatin1StringView("GB"));
    if (size / 1048576 > 0)
        return FormatUnit(size, 20, QLatin1StringView("MB"));
    if (size / 1024 > 0)
        return FormatUnit(size, 10, QLatin1StringView("KB"));
    return QString::number(size) + QLatin1String(" Byte(s) ");
}

std::optional<double> SizeTextBytes(QStringView text)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isDigit(text[i]))
            ++i;
        if (i == text.size())
            return std::nullopt;
        // The number: digits, perhaps a point or comma and more digits.
        double value = 0;
        while (i < text.size() && isDigit(text[i]))
            value = value * 10 + (text[i++].unicode() - u'0');
        if (i + 1 < text.size() && (text[i] == u'.' || text[i] == u',') && isDigit(text[i + 1])) {
            double scale = 0.1;
            for (++i; i < text.size() && isDigit(text[i]); ++i, scale /= 10)
                value += (text[i].unicode() - u'0') * scale;
        }
        qsizetype u = i;
        while (u < text.size() && text[u] == u' ')
            ++u;
        const QStringView rest = text.mid(u);
        static constexpr struct {
            const char16_t* name;
            int shift;
        } kUnits[] = {{u"KB", 10}, {u"MB", 20}, {u"GB", 30}, {u"TB", 40}, {u"Bytes", 0}, {u"Byte", 0}, {u"B", 0}};
        for (const auto& unit : kUnits) {
            const QStringView name(unit.name);
            if (rest.size() < name.size() || !SameAsciiText(rest.first(name.size()), name))
                continue;
            // A unit ends its word: "2.0 beta" names no size.
            const QChar after = rest.size() > name.size() ? rest[name.size()] : QChar();
            if (AsciiLower(after.unicode()) >= u'a' && AsciiLower(after.unicode()) <= u'z')
                continue;
            return value * static_cast<double>(qint64(1) << unit.shift);
        }
        // A number without a unit (a count of files, a date) is not the size: look further.
    }
    return std::nullopt;
}
