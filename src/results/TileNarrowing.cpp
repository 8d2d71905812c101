/*
 * Decides whether a tile stays in the narrowed list: SetWords splits the typed text once, and
 * Keeps tests each tile against the stored choices.
 */
#include "results/TileNarrowing.h"

#include "util/AsciiText.h"

#include <QRegularExpression>

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr double kGB = 1024.0 * kMB;

bool InRange(TSizeRange range, double bytes)
{
    // Lower bounds are inclusive and upper ones exclusive, so exactly 1024 MB falls in
    // From1GBTo4GB alone.
    switch (range) {
    case TSizeRange::Any:
        return true;
    case TSizeRange::Below100MB:
        return bytes < 100 * kMB;
    case TSizeRange::From100MBTo1GB:
        return bytes >= 100 * kMB && bytes < kGB;
    case TSizeRange::From1GBTo4GB:
        return bytes >= kGB && bytes < 4 * kGB;
    case TSizeRange::Above4GB:
        return bytes >= 4 * kGB;
    }
    return true;
}

} // namespace

void TTileNarrowing::SetWords(QStringView typed)
{
    words_ = typed.toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool TTileNarrowing::Keeps(QStringView name, std::optional<double> bytes, bool duplicate) const
{
    if (duplicate && hideDuplicates_)
        return false;
    // The check for an empty size must precede *bytes.
    if (range_ != TSizeRange::Any && (!bytes || !InRange(range_, *bytes)))
        return false;
    // Each word is looked for separately, so their order doesn't matter.
    for (const QString& word : words_) {
        if (!ContainsAsciiText(name, word))
            return false;
    }
    return true;
}
