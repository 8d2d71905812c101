#pragma once
// The result list's tiles: made in arrival order, shown in the list's order (arrival order unless
// sorted) inside the list's groups (TTileGridGeometry), placed at once as they come, laid out
// again in one pass after a batch, a resize, a filter, a narrowing or a new order.
//
// A tile shows when it passes the category filter (its FilterStatus) and the narrowing. A tile
// stays in the group it arrived in whatever the order: a new order only moves tiles. A group far
// from the view may be kept hidden by a pass until the list is scrolled near it; its shown tiles
// are those not hidden themselves.
//
// A layout pass lets the window handle messages between groups (breathe), so a filter click, a
// resize or a batch can arrive in the middle of one. The pass is never run inside itself: such
// a request is remembered, and the running pass starts again with the newest filter.
#include "results/TileGridGeometry.h"
#include "results/TileNarrowing.h"
#include "results/TileOrder.h"

#include <QMetaObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QWidget;
class TRPartControl;
class TRPartLayoutGroup;

class TTileGrid {
public:
    // list: the scroll area whose widget holds the groups and whose width the rows fill.
    TTileGrid(QScrollArea* list, std::function<void()> breathe);
    ~TTileGrid();
    TTileGrid(const TTileGrid&) = delete;
    TTileGrid& operator=(const TTileGrid&) = delete;

    // Every tile, in arrival order.
    const std::vector<TRPartLayoutGroup*>& Tiles() const { return tiles_; }
    // The tiles in the order the list shows them (hidden ones included).
    std::vector<TRPartLayoutGroup*> TilesInListOrder() const;
    // The tiles the last layout pass showed, and how many columns it used.
    std::size_t ShownCount() const { return geometry_.PlacedCount(); }
    int Columns() const;
    // The shown tile step places after or before tile in the list's order (rows of Columns()
    // tiles), or nullptr when there is none.
    TRPartLayoutGroup* ShownNeighbour(const TRPartControl* tile, int step) const;

    // A new tile at the end of the list, set up by setUp and then placed where the layout pass
    // would put it, so that tiles show while a long batch is still being made; a pass under way
    // places it itself when it gets there.
    TRPartLayoutGroup* AddTile(const std::function<void(TRPartLayoutGroup*)>& setUp);
    // Deletes every tile; a pass under way starts again on the empty list.
    void Clear();

    // Lays out every tile again (the list's height included), after the newest filter.
    void Layout();
    bool LayoutRunning() const { return layoutRunning_; }

    // A filter to apply with the next pass, or with the running one when it starts again:
    // every tile's filter status is set by passes, then applied is called.
    struct TFilter {
        std::function<bool(const TRPartControl*)> passes;
        std::function<void()> applied;
    };
    void SetFilter(TFilter filter) { pendingFilter_ = std::move(filter); }

    // The list's order and narrowing, taken by the next pass (Layout); tiles that arrive later
    // take them at once.
    void SetSort(TTileSort sort);
    TTileSort Sort() const { return sort_; }
    void SetNarrowing(const TTileNarrowing& narrowing) { narrowing_ = narrowing; }
    const TTileNarrowing& Narrowing() const { return narrowing_; }
    bool Shows(const TRPartControl* tile) const;

private:
    void ApplyPendingFilter();
    // Sorts order_ when a new order is chosen.
    void ApplyOrder();
    bool TileBefore(std::size_t a, std::size_t b) const;
    // One pass over every tile; false when it ended early because a request that needs a new
    // pass arrived while it let the window handle messages.
    bool RunPass();
    void PlaceTile(std::size_t position);
    // Moves, shows and hides the tiles of group g as places says (indexed like tiles_; no place:
    // hidden), and may put the group away while it is far from the view.
    void MoveTilesOf(std::size_t g, const std::vector<std::optional<QPoint>>& places);
    // Gives the group its place and shape and shows it; a group far from the view that is hidden
    // stays so unless showFar.
    void ApplyGroup(std::size_t group, bool showFar = true);
    // Whether rows of the list are in or near the view.
    bool Near(const QRect& rows) const;
    // Shows the groups put away that the view has come near.
    void Reveal();
    void FitListHeight();
    int ListWidth() const;

    QScrollArea* list_;
    std::function<void()> breathe_;
    TTileGridGeometry geometry_;
    std::vector<TRPartLayoutGroup*> tiles_;
    std::vector<std::size_t> order_; // place in the list -> index in tiles_
    TTileSort sort_ = TTileSort::Arrival;
    bool orderChanged_ = false; // order_ is to be sorted again
    TTileNarrowing narrowing_;
    std::vector<QWidget*> groups_;
    std::optional<TFilter> pendingFilter_;
    bool layoutRunning_ = false;
    std::size_t placedGroups_ = 0; // groups the running pass has placed
    QMetaObject::Connection revealOnScroll_, revealOnResize_;
    bool layoutAgain_ = false;
};
