#pragma once
// The result list's tiles: made in arrival order, shown in the list's order (arrival order unless
// sorted), each at its cell of the grid (TTileGridGeometry), by a layout pass after a batch, a
// resize, a filter, a narrowing or a new order.
//
// A tile shows when it passes the category filter (its FilterStatus) and the narrowing (which may
// leave out the duplicates). The list's height and scroll range cover every shown tile, but only
// the tiles in or near the view have widgets (TTileWidget): as the list scrolls, tiles coming near
// take widgets that tiles far away gave up, or new ones. A widget the user works with (the focus,
// an open menu, a pressed mouse) stays with its tile until the user is done with it.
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
class TTileWidget;

class TTileGrid {
public:
    // list: the scroll area whose widget holds the tiles' widgets and whose width the rows fill.
    explicit TTileGrid(QScrollArea* list);
    ~TTileGrid();
    TTileGrid(const TTileGrid&) = delete;
    TTileGrid& operator=(const TTileGrid&) = delete;

    // Called for every widget the list makes, once.
    void SetOnWidgetMade(std::function<void(TTileWidget*)> made) { widgetMade_ = std::move(made); }

    // Every tile, in arrival order.
    const std::vector<TRPartLayoutGroup*>& Tiles() const { return tiles_; }
    // The tiles in the order the list shows them (hidden ones included).
    std::vector<TRPartLayoutGroup*> TilesInListOrder() const;
    // How many tiles the list shows, and how many columns it uses.
    std::size_t ShownCount() const { return shown_.size(); }
    int Columns() const { return Geometry().Columns(); }
    // The shown tile step places after or before tile in the list's order (rows of Columns()
    // tiles), or nullptr when there is none.
    TRPartLayoutGroup* ShownNeighbour(const TRPartControl* tile, int step) const;

    // A new tile at the end of the list (or at its place in a sorted one), set up by setUp. It
    // shows with the next layout pass.
    TRPartLayoutGroup* AddTile(const std::function<void(TRPartLayoutGroup*)>& setUp);
    // Deletes every tile.
    void Clear();

    // Lays out every tile again (the list's height included), after the newest filter.
    void Layout();

    // A filter for the next pass: every tile's filter status is set by passes, then applied is
    // called.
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

    // Scrolls the list so that the tile's whole cell is in view, and gives it its widget.
    void ScrollTo(const TRPartControl* tile);
    // How many widgets the list has now, bound to tiles or kept for tiles to come.
    std::size_t WidgetCount() const { return bound_.size() + spare_.size(); }
    // Gives the tiles in or near the view their widgets and takes them from those far away.
    void BindNearTiles();

private:
    TTileGridGeometry Geometry() const;
    void ApplyPendingFilter();
    // Sorts order_ when a new order is chosen.
    void ApplyOrder();
    bool TileBefore(std::size_t a, std::size_t b) const;
    void ShowTile(TRPartControl* tile, std::size_t shownIndex, const TTileGridGeometry& geometry);
    void FitListSize();
    // The shown tiles from first to end that are in or near the view.
    std::pair<std::size_t, std::size_t> NearRange() const;
    void Release(TTileWidget* widget);

    QScrollArea* list_;
    std::function<void(TTileWidget*)> widgetMade_;
    std::vector<TRPartLayoutGroup*> tiles_;
    std::vector<std::size_t> order_; // place in the list -> index in tiles_
    std::vector<std::size_t> shown_; // the shown tiles in the list's order, as indexes in tiles_
    TTileSort sort_ = TTileSort::Arrival;
    bool orderChanged_ = false; // order_ is to be sorted again
    TTileNarrowing narrowing_;
    std::optional<TFilter> pendingFilter_;
    std::vector<TTileWidget*> bound_; // widgets showing a tile
    std::vector<TTileWidget*> spare_; // widgets kept hidden for tiles that come near
    QMetaObject::Connection onScroll_, onRange_;
    bool binding_ = false;
};
