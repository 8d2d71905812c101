// Where the result list's tiles stand, without any widget.
#include "results/TileGridGeometry.h"

#include <gtest/gtest.h>

namespace {

const QSize kTile(284, 65);

TEST(TileGridGeometryTest, TilesFillTwoColumnsInReadingOrder)
{
    // 5 + 284 + 25 + 284 = 598 fits in 658; a third tile does not.
    const TTileGridGeometry grid(kTile, 658);
    EXPECT_EQ(grid.Columns(), 2);
    EXPECT_EQ(grid.Cell(0), QRect(5, 10, 284, 65));
    EXPECT_EQ(grid.Cell(1), QRect(314, 10, 284, 65));
    EXPECT_EQ(grid.Cell(2), QRect(5, 75, 284, 65));
    EXPECT_EQ(grid.Cell(5), QRect(314, 140, 284, 65));
    EXPECT_EQ(grid.ListBottom(0), 0);
    EXPECT_EQ(grid.ListBottom(5), 205);
    EXPECT_EQ(grid.ListBottom(6), 205);
    EXPECT_EQ(TTileGridGeometry(kTile, 598).Columns(), 2);
    EXPECT_EQ(TTileGridGeometry(kTile, 597).Columns(), 1);
    EXPECT_EQ(TTileGridGeometry(kTile, 907).Columns(), 3);
}

TEST(TileGridGeometryTest, NarrowListsHoldOneColumn)
{
    const TTileGridGeometry one(kTile, 400);
    EXPECT_EQ(one.Cell(0), QRect(5, 10, 284, 65));
    EXPECT_EQ(one.Cell(1), QRect(5, 75, 284, 65));
    // Narrower than a tile: every tile, the first one too, starts a new row.
    const TTileGridGeometry tooNarrow(kTile, 200);
    EXPECT_EQ(tooNarrow.Columns(), 1);
    EXPECT_EQ(tooNarrow.Cell(0), QRect(5, 75, 284, 65));
    EXPECT_EQ(tooNarrow.ListBottom(2), 205);
}

TEST(TileGridGeometryTest, FirstIndexOfARow)
{
    const TTileGridGeometry grid(kTile, 658);
    struct Case {
        int y;
        std::size_t first;
    } cases[] = {{-500, 0}, {0, 0}, {74, 0}, {75, 2}, {139, 2}, {140, 4}, {10 + 65 * 1000, 2000}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.FirstIndexAtOrBelow(c.y), c.first) << c.y;
}

} // namespace
