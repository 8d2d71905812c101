/*
 * Compares two tiles' keys for one chosen order, answering false for ties in both directions so
 * that a stable sort leaves them as they were.
 */
#include "results/TileOrder.h"

namespace {

int KindRank(TRFileType kind)
{
    switch (kind) {
    case TRFileType::RFTVideo:
        return 0;
    case TRFileType::RFTMusic:
        return 1;
    default:
        return 2;
    }
}

} // namespace

bool SortsBefore(TTileSort sort, const TTileSortKey& a, const TTileSortKey& b)
{
    switch (sort) {
    case TTileSort::Arrival:
        return false;
    case TTileSort::Name:
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    case TTileSort::LargestFirst:
    case TTileSort::SmallestFirst:
        // An unknown size never goes before anything: known before unknown is true, while the
        // reverse and two unknowns are false, which keeps the ordering consistent for a sort.
        if (!a.bytes || !b.bytes)
            return a.bytes && !b.bytes;
        return sort == TTileSort::LargestFirst ? *a.bytes > *b.bytes : *a.bytes < *b.bytes;
    case TTileSort::Kind:
        return KindRank(a.kind) < KindRank(b.kind);
    }
    return false;
}
