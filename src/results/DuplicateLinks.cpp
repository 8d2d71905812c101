/*
 * Reads the hash and size out of an ed2k file link and uses them to decide which search results
 * repeat a file. Note turns each link into a key through Ed2kFileKeyOf and keeps the lowest
 * arrival noted for that key, so links may be noted in any order.
 */
#include "results/DuplicateLinks.h"

#include <QStringList>

namespace {

constexpr qsizetype kHashDigits = 32;
// More digits than any size a 64-bit count holds; longer ones do not read.
constexpr qsizetype kMaxSizeDigits = 20;

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

std::optional<TEd2kFileKey> Ed2kFileKeyOf(QStringView link)
{
    // ed2k://|file|NAME|SIZE|HASH|... : a name never holds "|" (it is written %7C), so the
    // fields are where the bars put them.
    const QList<QStringView> fields = link.split(u'|');
    // Six fields mean that a bar must follow the hash, so a link cut off inside it is rejected.
    if (fields.size() < 6 || fields[0].compare(u"ed2k://", Qt::CaseInsensitive) != 0
        || fields[1].compare(u"file", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QStringView size = fields[3];
    const QStringView hash = fields[4];
    if (size.isEmpty() || size.size() > kMaxSizeDigits || hash.size() != kHashDigits)
        return std::nullopt;
    for (const QChar c : size)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    for (const QChar c : hash)
        if (!IsHexDigit(c))
            return std::nullopt;
    bool ok = false;
    // Twenty digits can still exceed 64 bits, in which case ok is false.
    const quint64 bytes = size.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return TEd2kFileKey{hash.toString().toUpper(), bytes};
}

std::optional<std::size_t> TDuplicateLinks::Note(std::size_t arrival, QStringView link)
{
    const std::optional<TEd2kFileKey> key = Ed2kFileKeyOf(link);
    if (!key)
        return std::nullopt;
    // Printing the parsed number drops leading zeros, so sizes 007 and 7 share an entry.
    const QString name = key->hash + u'/' + QString::number(key->size);
    const auto it = originals_.find(name);
    if (it == originals_.end()) {
        originals_.insert(name, arrival);
        return std::nullopt;
    }
    if (*it == arrival)
        return std::nullopt;
    if (*it < arrival)
        return arrival;
    // With 5 stored and 2 arriving, 2 becomes the original and 5 is returned.
    const std::size_t former = *it;
    *it = arrival;
    return former;
}
