#pragma once
// The orders the result list can be sorted in. Arrival order is the list's own; every other order
// is stable, so tiles that compare equal keep their arrival order.
#include "settings/UnitTypeDefs.h"

#include <QStringView>

#include <optional>

enum class TTileSort { Arrival, Name, LargestFirst, SmallestFirst, Kind };

// What a tile is sorted by.
struct TTileSortKey {
    QStringView name;
    std::optional<double> bytes; // empty when the size text names none
    TRFileType kind = TRFileType::RFTDefault;
};

// Whether a goes before b. Names compare case-insensitively; sizes that are unknown go last in
// both size orders; kinds go video, music, then the rest.
bool SortsBefore(TTileSort sort, const TTileSortKey& a, const TTileSortKey& b);
