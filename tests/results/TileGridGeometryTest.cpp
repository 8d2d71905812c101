// The result list's grid as plain geometry: cells in reading order, groups of tiles and their
// shapes, checked without any widget.
#include "results/TileGridGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr QSize kTile(284, 65);
constexpr int kTwoColumns = 600; // 5 + 284 + 25 + 284 fits, a third tile does not
constexpr std::size_t kPerGroup = TTileGridGeometry::kTilesPerGroup;

struct TPlaced {
    std::size_t index;
    std::size_t group;
    QRect inList; // the tile's cell in list coordinates
};

// The group a tile at a place of the list belongs to; in arrival order, its place's.
using TGroupOf = std::function<std::size_t(std::size_t)>;

// Places the tiles 0..count-1 that `shown` keeps, as a layout pass does.
std::vector<TPlaced> PlaceAll(TTileGridGeometry& grid, std::size_t count, int width,
                              const std::function<bool(std::size_t)>& shown, const TGroupOf& groupOf = {})
{
    grid.Restart((count + kPerGroup - 1) / kPerGroup, static_cast<bool>(groupOf));
    std::vector<TPlaced> placed;
    for (std::size_t i = 0; i < count; ++i) {
        grid.AddGroupOf(i);
        if (!shown(i))
            continue;
        const std::size_t g = groupOf ? groupOf(i) : TTileGridGeometry::GroupOf(i);
        const QPoint inGroup = (groupOf ? grid.Place(i, g, width) : grid.Place(i, width)).inGroup;
        placed.push_back({i, g, QRect(inGroup + grid.GroupRect(g).topLeft(), kTile)});
    }
    return placed;
}

// The part of the list a group covers: its rectangle, less what its mask leaves out.
QRegion Covered(const TTileGridGeometry& grid, std::size_t group)
{
    const QRect rect = grid.GroupRect(group);
    if (rect.isNull())
        return QRegion();
    return grid.GroupMask(group).value_or(QRegion(0, 0, rect.width(), rect.height())).translated(rect.topLeft());
}

} // namespace

TEST(TileGridGeometryTest, TilesFillTwoColumnsInReadingOrder)
{
    TTileGridGeometry grid(kTile);
    const std::vector<TPlaced> placed = PlaceAll(grid, 5, kTwoColumns, [](std::size_t) { return true; });
    ASSERT_EQ(placed.size(), 5u);
    const QPoint expected[] = {{5, 10}, {314, 10}, {5, 75}, {314, 75}, {5, 140}};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(placed[i].inList.topLeft(), expected[i]) << "tile " << i;
    EXPECT_EQ(grid.ListBottom(), 205);
    EXPECT_EQ(grid.GroupRect(0), QRect(0, 10, kTwoColumns, 3 * kTile.height()));
    EXPECT_FALSE(grid.GroupMask(0)) << "a group of whole rows needs no mask";
}

TEST(TileGridGeometryTest, ListNarrowerThanTwoTilesHoldsOneColumn)
{
    TTileGridGeometry grid(kTile);
    const std::vector<TPlaced> placed = PlaceAll(grid, 3, 400, [](std::size_t) { return true; });
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(placed[i].inList.topLeft(), QPoint(5, 10 + int(i) * kTile.height()));
}

TEST(TileGridGeometryTest, GroupWithNothingShownHasNoPlace)
{
    TTileGridGeometry grid(kTile);
    // The second group's tiles are all filtered out: it stays without a rectangle, and the
    // third group follows the first directly.
    PlaceAll(grid, 3 * kPerGroup, kTwoColumns, [](std::size_t i) { return i < kPerGroup || i >= 2 * kPerGroup; });
    EXPECT_TRUE(grid.GroupRect(1).isNull());
    EXPECT_EQ(grid.GroupRect(2).top(), grid.GroupRect(0).bottom() + 1);
    EXPECT_EQ(grid.ListBottom(), 10 + int(kPerGroup) * kTile.height());
}

TEST(TileGridGeometryTest, GroupStartingBesideTheLastTileOfTheOneBefore)
{
    TTileGridGeometry grid(kTile);
    // 49 tiles of the first group shown: the second group starts in the right column of the
    // first group's last row.
    grid.Restart(2);
    std::optional<std::size_t> changed;
    for (std::size_t i = 0; i < 2 * kPerGroup; ++i) {
        if (i == kPerGroup - 1)
            continue;
        const auto placement = grid.Place(i, kTwoColumns);
        if (i == kPerGroup) {
            changed = placement.earlierGroupChanged;
            EXPECT_EQ(placement.inGroup, QPoint(314, 0));
        } else {
            EXPECT_FALSE(placement.earlierGroupChanged) << "tile " << i;
        }
    }
    EXPECT_EQ(changed, std::optional<std::size_t>(0));
    ASSERT_TRUE(grid.GroupMask(0));
    ASSERT_TRUE(grid.GroupMask(1));
    EXPECT_EQ(grid.GroupRect(0).bottom(), grid.GroupRect(1).top() + kTile.height() - 1) << "the two groups share a row";
    EXPECT_TRUE(Covered(grid, 0).intersected(Covered(grid, 1)).isEmpty());
}

// Whatever the filter leaves, every shown tile's cell is covered by its own group alone, so a
// click on it reaches it, and no group covers another group's tile.
TEST(TileGridGeometryTest, EveryShownTileIsCoveredByItsOwnGroupAlone)
{
    struct Case {
        const char* name;
        std::size_t count;
        int width;
        std::function<bool(std::size_t)> shown;
        TGroupOf groupOf; // set for a sorted list: tiles stay in the groups they arrived in
    };
    std::mt19937 random(20261216);
    std::vector<bool> coin(400);
    for (std::size_t i = 0; i < coin.size(); ++i)
        coin[i] = random() % 3 != 0;
    std::vector<std::size_t> arrival(400);
    for (std::size_t i = 0; i < arrival.size(); ++i)
        arrival[i] = i;
    std::shuffle(arrival.begin(), arrival.end(), random);
    const TGroupOf sorted = [&arrival](std::size_t place) { return TTileGridGeometry::GroupOf(arrival[place]); };
    const Case cases[] = {
        {"all", 230, kTwoColumns, [](std::size_t) { return true; }, {}},
        {"odd ones", 230, kTwoColumns, [](std::size_t i) { return i % 2 == 1; }, {}},
        {"every third", 230, kTwoColumns, [](std::size_t i) { return i % 3 == 0; }, {}},
        {"one column", 120, 400, [](std::size_t i) { return i % 2 == 0; }, {}},
        {"three columns", 230, 950, [](std::size_t i) { return i % 7 != 3; }, {}},
        {"random", 400, kTwoColumns, [&coin](std::size_t i) { return bool(coin[i]); }, {}},
        {"sorted", 400, kTwoColumns, [](std::size_t) { return true; }, sorted},
        {"sorted and filtered", 400, kTwoColumns, [&coin](std::size_t i) { return bool(coin[i]); }, sorted},
        {"sorted, three columns", 400, 950, [](std::size_t i) { return i % 5 != 0; }, sorted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTileGridGeometry grid(kTile);
        const std::vector<TPlaced> placed = PlaceAll(grid, c.count, c.width, c.shown, c.groupOf);
        int bottom = 0;
        for (const TPlaced& tile : placed) {
            const std::size_t own = tile.group;
            for (std::size_t g = 0; g < grid.GroupCount(); ++g) {
                const QRegion overlap = Covered(grid, g).intersected(tile.inList);
                if (g == own)
                    EXPECT_EQ(overlap, QRegion(tile.inList)) << "tile " << tile.index;
                else
                    EXPECT_TRUE(overlap.isEmpty()) << "tile " << tile.index << " under group " << g;
            }
            bottom = std::max(bottom, tile.inList.bottom() + 1);
        }
        EXPECT_EQ(grid.ListBottom(), bottom);
    }
}

TEST(TileGridGeometryTest, RestartForgetsEverything)
{
    TTileGridGeometry grid(kTile);
    PlaceAll(grid, 70, kTwoColumns, [](std::size_t) { return true; });
    grid.Restart(1);
    EXPECT_EQ(grid.GroupCount(), 1u);
    EXPECT_TRUE(grid.GroupRect(0).isNull());
    EXPECT_EQ(grid.ListBottom(), 0);
    EXPECT_EQ(grid.Place(0, kTwoColumns).inGroup, QPoint(5, 0));
    EXPECT_EQ(grid.GroupRect(0).top(), 10);
}
