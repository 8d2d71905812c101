#include "results/TileGridGeometry.h"

#include <algorithm>

TTileGridGeometry::TTileGridGeometry(QSize tile, int listWidth) : tile_(tile)
{
    while (kFirstColumnX + (columns_ + 1) * tile_.width() + columns_ * kColumnGap <= listWidth)
        ++columns_;
    // A tile goes to the next row when it would stick out on the right; in a list narrower than
    // one tile that happens to the first one too.
    if (kFirstColumnX + tile_.width() > listWidth)
        firstRowY_ += tile_.height();
}

QRect TTileGridGeometry::Cell(std::size_t shownIndex) const
{
    const auto columns = static_cast<std::size_t>(columns_);
    const int column = static_cast<int>(shownIndex % columns);
    const int row = static_cast<int>(shownIndex / columns);
    return QRect(QPoint(kFirstColumnX + column * (tile_.width() + kColumnGap), firstRowY_ + row * tile_.height()),
                 tile_);
}

std::size_t TTileGridGeometry::FirstIndexAtOrBelow(int y) const
{
    // The first row whose bottom edge lies below y.
    const int row = y < firstRowY_ ? 0 : (y - firstRowY_) / tile_.height();
    return static_cast<std::size_t>(std::max(row, 0)) * static_cast<std::size_t>(columns_);
}

int TTileGridGeometry::ListBottom(std::size_t count) const
{
    if (count == 0)
        return 0;
    return Cell(count - 1).bottom() + 1;
}
