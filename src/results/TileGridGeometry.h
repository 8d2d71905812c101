#pragma once
// Where the result list puts its tiles, without any widget: rows of as many tiles as the list's
// width holds, filled in reading order by the tiles that are shown.
//
// The tiles sit in groups of kTilesPerGroup (tile i in group i / kTilesPerGroup), each group a
// child widget of the list, which keeps Qt's work per shown or repainted tile independent of the
// number of tiles. A group's place is the full width of the list, from the row of its first shown
// tile to the row of its last. A filter leaves groups with an odd number of shown tiles, so a
// group may start in the right column of the row where the group before it ends; its shape then
// leaves out the cells in front of its first tile, and the group before leaves out those behind
// its last, so that no group covers a tile of another.
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <optional>
#include <vector>

class TTileGridGeometry {
public:
    static constexpr int kFirstColumnX = 5;
    static constexpr int kFirstRowY = 10;
    static constexpr int kColumnGap = 25;
    static constexpr std::size_t kTilesPerGroup = 50;

    explicit TTileGridGeometry(QSize tile) : tile_(tile) { }

    static std::size_t GroupOf(std::size_t tileIndex) { return tileIndex / kTilesPerGroup; }

    // Starts over: no tile placed, groupCount groups that show nothing. Scattered groups hold
    // tiles from anywhere in the list (a sorted list keeps each tile in the group it arrived
    // in): a group then spans the rows from its first tile to its last, and its shape is the
    // union of its tiles' cells.
    void Restart(std::size_t groupCount, bool scattered = false);

    // Where a placed tile stands in its group, and the group before it when that group's shape
    // changed because this tile starts a group in the row where that one ends.
    struct TPlacement {
        QPoint inGroup;
        std::optional<std::size_t> earlierGroupChanged;
    };
    // Puts the tile at tileIndex (its place in the list's order) into the next free cell of a list
    // listWidth pixels wide. Tiles are placed in rising order of their index; a tile left out is
    // simply not placed.
    TPlacement Place(std::size_t tileIndex, int listWidth) { return Place(tileIndex, GroupOf(tileIndex), listWidth); }
    // The same for a tile of the given group, in scattered groups.
    TPlacement Place(std::size_t tileIndex, std::size_t group, int listWidth);
    // Makes sure the group of tileIndex is known, also when none of its tiles is placed.
    void AddGroupOf(std::size_t tileIndex);

    std::size_t GroupCount() const { return groups_.size(); }
    // The group's place in the list; a null rectangle while it shows no tile.
    QRect GroupRect(std::size_t group) const { return groups_[group].rows; }
    // The group's shape in its own coordinates when it is not the whole of GroupRect.
    std::optional<QRegion> GroupMask(std::size_t group) const;
    std::size_t PlacedCount() const { return placed_; }
    // How many tiles a row of a list listWidth pixels wide holds (at least one).
    int Columns(int listWidth) const;
    // The bottom edge of the lowest tile placed, 0 with none.
    int ListBottom() const { return listBottom_; }

private:
    struct TGroupArea {
        QRect rows;
        int firstLeft = 0;          // left edge of its first shown tile
        int lastRight = 0;          // right edge of its last shown tile
        bool nextInLastRow = false; // the next group's first tile stands in its last row
        QRegion cells;              // scattered groups: the cells of its tiles, in its own coordinates
    };

    QSize tile_;
    std::vector<TGroupArea> groups_;
    std::optional<std::size_t> lastShownGroup_;  // the group of the last tile placed so far
    QPoint nextSlot_{kFirstColumnX, kFirstRowY}; // where the next tile goes
    int listBottom_ = 0;
    std::size_t placed_ = 0;
    bool scattered_ = false;
};
