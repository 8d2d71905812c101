// Links from servers, one a line: each must read without a crash or undefined behaviour; a key
// read holds 32 upper-case hexadecimal digits and reads again from a link made of it; and noted
// in arrival order, the duplicates reported are the links that repeat an earlier key.
#include "results/DuplicateLinks.h"

#include "FuzzCheck.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TDuplicateLinks links;
    QSet<QString> seen;
    std::size_t arrival = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const std::optional<TEd2kFileKey> key = Ed2kFileKeyOf(line);
        const std::optional<std::size_t> duplicate = links.Note(arrival, line);
        if (key) {
            Check(key->hash.size() == 32);
            for (const QChar c : key->hash)
                Check((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
            const QString again = QStringLiteral("ed2k://|file|x|%1|%2|/").arg(key->size).arg(key->hash);
            Check(Ed2kFileKeyOf(again) == key);
            const QString name = key->hash + u'/' + QString::number(key->size);
            Check(duplicate == (seen.contains(name) ? std::optional<std::size_t>(arrival) : std::nullopt));
            seen.insert(name);
        } else {
            Check(!duplicate);
        }
        ++arrival;
    }
    return 0;
}
