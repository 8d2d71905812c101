/*
 * Flows tiles into rows one at a time and records, for each group, the rows it spans and what its
 * shape must leave out. Restart opens a pass; each Place then continues from the slot and group
 * the previous call left behind, so calls must come in list order. GroupRect and GroupMask read
 * what has gathered so far, and a later Place can still change both.
 */
#include "results/TileGridGeometry.h"

#include <algorithm>

void TTileGridGeometry::Restart(std::size_t groupCount, bool scattered)
{
    scattered_ = scattered;
    groups_.assign(groupCount, TGroupArea());
    lastShownGroup_.reset();
    nextSlot_ = QPoint(kFirstColumnX, kFirstRowY);
    listBottom_ = 0;
    placed_ = 0;
}

int TTileGridGeometry::Columns(int listWidth) const
{
    int columns = 1;
    // One more column costs a tile width plus a gap, with no gap after the last. With tiles 200
    // wide, two columns need 5 + 400 + 25 = 430, so a list 429 wide still gives one.
    while (kFirstColumnX + (columns + 1) * tile_.width() + columns * kColumnGap <= listWidth)
        ++columns;
    return columns;
}

void TTileGridGeometry::AddGroupOf(std::size_t tileIndex)
{
    const std::size_t g = GroupOf(tileIndex);
    if (groups_.size() <= g)
        groups_.resize(g + 1);
}

TTileGridGeometry::TPlacement TTileGridGeometry::Place(std::size_t, std::size_t g, int listWidth)
{
    if (groups_.size() <= g)
        groups_.resize(g + 1);
    TPlacement placement;
    if (nextSlot_.x() + tile_.width() > listWidth)
        nextSlot_ = QPoint(kFirstColumnX, nextSlot_.y() + tile_.height());
    const QPoint slot = nextSlot_;
    TGroupArea& area = groups_[g];
    if (scattered_) {
        // Tiles are placed downwards, so the group's first tile fixes its top.
        if (area.rows.isNull())
            area.rows = QRect(0, slot.y(), listWidth, tile_.height());
        else
            area.rows.setBottom(slot.y() + tile_.height() - 1);
        // Cells are kept relative to the group's top, which stays right only because that top
        // never moves after the first tile.
        area.cells += QRect(QPoint(slot.x(), slot.y() - area.rows.y()), tile_);
    } else if (area.rows.isNull()) {
        area.rows = QRect(0, slot.y(), listWidth, tile_.height());
        area.firstLeft = slot.x();
        area.nextInLastRow = false;
        // The group before ends in this row: it must leave this tile's cell free.
        if (lastShownGroup_ && *lastShownGroup_ != g && groups_[*lastShownGroup_].rows.bottom() >= slot.y()) {
            groups_[*lastShownGroup_].nextInLastRow = true;
            placement.earlierGroupChanged = *lastShownGroup_;
        }
    } else {
        area.rows.setBottom(slot.y() + tile_.height() - 1);
    }
    area.lastRight = slot.x() + tile_.width();
    lastShownGroup_ = g;
    placement.inGroup = QPoint(slot.x(), slot.y() - area.rows.y());
    nextSlot_.setX(slot.x() + tile_.width() + kColumnGap);
    listBottom_ = std::max(listBottom_, slot.y() + tile_.height());
    ++placed_;
    return placement;
}

std::optional<QRegion> TTileGridGeometry::GroupMask(std::size_t group) const
{
    const TGroupArea& area = groups_[group];
    if (scattered_)
        return area.cells;
    const int width = area.rows.width(), height = area.rows.height();
    // Every row of the group, less the cells of other groups' tiles in its first and last rows.
    // Hit-testing and painting both follow it.
    QRegion shape(0, 0, width, height);
    // With tiles 200 by 100, a group starting in the second column has firstLeft 230 and loses the
    // strip from 0 to 230 in its first row; the group before, ending at lastRight 205, loses
    // everything from 205 on in that same row.
    if (area.firstLeft > kFirstColumnX)
        shape -= QRegion(0, 0, area.firstLeft, tile_.height());
    if (area.nextInLastRow && area.lastRight < width)
        shape -= QRegion(area.lastRight, height - tile_.height(), width - area.lastRight, tile_.height());
    if (shape.rectCount() == 1 && shape.boundingRect() == QRect(0, 0, width, height))
        return std::nullopt;
    return shape;
}
