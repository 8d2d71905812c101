#pragma once
// The result list's tiles: made in arrival order inside the list's groups (TTileGridGeometry),
// placed at once as they come, laid out again in one pass after a batch, a resize or a filter.
//
// A layout pass lets the window handle messages between tiles (breathe), so a filter click, a
// resize or a batch can arrive in the middle of one. The pass is never run inside itself: such
// a request is remembered, and the running pass starts again with the newest filter.
#include "results/TileGridGeometry.h"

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

    const std::vector<TRPartLayoutGroup*>& Tiles() const { return tiles_; }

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

private:
    void ApplyPendingFilter();
    // One pass over every tile; false when it ended early because a request that needs a new
    // pass arrived while it let the window handle messages.
    bool RunPass();
    void PlaceTile(std::size_t index, bool applyGroup);
    void ApplyGroup(std::size_t group);
    void FitListHeight();
    int ListWidth() const;

    QScrollArea* list_;
    std::function<void()> breathe_;
    TTileGridGeometry geometry_;
    std::vector<TRPartLayoutGroup*> tiles_;
    std::vector<QWidget*> groups_;
    std::optional<TFilter> pendingFilter_;
    bool layoutRunning_ = false;
    bool layoutAgain_ = false;
};
