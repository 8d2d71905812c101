#pragma once
// Where the result list puts its tiles, without any widget: rows of as many tiles as the list's
// width holds, filled in reading order by the tiles that are shown, from (5, 10) on, with 25
// pixels between columns and none between rows.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>

class TTileGridGeometry {
public:
    static constexpr int kFirstColumnX = 5;
    static constexpr int kFirstRowY = 10;
    static constexpr int kColumnGap = 25;

    // tile: the size of every tile; listWidth: the width the rows must fit in.
    TTileGridGeometry(QSize tile, int listWidth);

    // How many tiles a row holds (at least one).
    int Columns() const { return columns_; }
    // The cell of the shown tile at this place of the reading order. A list narrower than one tile
    // starts a new row before every tile, the first one included.
    QRect Cell(std::size_t shownIndex) const;
    // The place in the reading order of the first shown tile of the row at y or below it.
    std::size_t FirstIndexAtOrBelow(int y) const;
    // The bottom edge of the lowest of count shown tiles; 0 with none.
    int ListBottom(std::size_t count) const;

private:
    QSize tile_;
    int columns_ = 1;
    int firstRowY_ = kFirstRowY;
};
