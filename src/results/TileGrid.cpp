#include "results/TileGrid.h"

#include "results/ResourcePartControl.h"

#include <QScrollArea>

TTileGrid::TTileGrid(QScrollArea* list, std::function<void()> breathe)
    : list_(list),
      breathe_(std::move(breathe)),
      geometry_(QSize(TRPartControl::kTileWidth, TRPartControl::kTileHeight))
{
}

TTileGrid::~TTileGrid()
{
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
    for (QWidget* group : groups_)
        delete group;
}

int TTileGrid::ListWidth() const
{
    return list_->width();
}

TRPartLayoutGroup* TTileGrid::AddTile(const std::function<void(TRPartLayoutGroup*)>& setUp)
{
    const std::size_t index = tiles_.size();
    if (TTileGridGeometry::GroupOf(index) == groups_.size()) {
        auto* group = new QWidget(list_->widget());
        group->hide();
        groups_.push_back(group);
    }
    auto* tile = new TRPartLayoutGroup(groups_.back());
    tiles_.push_back(tile);
    setUp(tile);
    if (!layoutRunning_)
        PlaceTile(index, true);
    return tile;
}

void TTileGrid::Clear()
{
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
    tiles_.clear();
    for (QWidget* group : groups_)
        delete group;
    groups_.clear();
    geometry_.Restart(0);
    // A filter chosen for the old list has nothing left to lay out; a pass that runs now starts
    // again on the new one.
    pendingFilter_.reset();
    if (layoutRunning_)
        layoutAgain_ = true;
    if (list_->widget())
        list_->widget()->resize(ListWidth(), 0);
}

void TTileGrid::Layout()
{
    if (layoutRunning_) {
        layoutAgain_ = true;
        return;
    }
    layoutRunning_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{layoutRunning_};
    do {
        layoutAgain_ = false;
        ApplyPendingFilter();
    } while (!RunPass());
}

void TTileGrid::ApplyPendingFilter()
{
    if (!pendingFilter_)
        return;
    const TFilter filter = std::move(*pendingFilter_);
    pendingFilter_.reset();
    for (TRPartLayoutGroup* tile : tiles_)
        tile->SetFilterStatus(filter.passes(tile));
    if (filter.applied)
        filter.applied();
}

bool TTileGrid::RunPass()
{
    geometry_.Restart(groups_.size());
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        PlaceTile(i, false);
        if ((i + 1) % TTileGridGeometry::kTilesPerGroup == 0 || i + 1 == tiles_.size())
            ApplyGroup(TTileGridGeometry::GroupOf(i));
        breathe_();
        if (layoutAgain_ || pendingFilter_)
            return false;
    }
    list_->widget()->resize(ListWidth(), geometry_.ListBottom());
    return !layoutAgain_ && !pendingFilter_;
}

// Puts the tile into the next free cell of the grid, or hides it when it does not pass the
// filter; with applyGroup its group and the list take their new size at once.
void TTileGrid::PlaceTile(std::size_t index, bool applyGroup)
{
    TRPartLayoutGroup* tile = tiles_[index];
    geometry_.AddGroupOf(index);
    if (!tile->FilterStatus()) {
        tile->hide();
        return;
    }
    const TTileGridGeometry::TPlacement placement = geometry_.Place(index, ListWidth());
    if (placement.earlierGroupChanged)
        ApplyGroup(*placement.earlierGroupChanged);
    tile->move(placement.inGroup);
    tile->show();
    if (applyGroup) {
        ApplyGroup(TTileGridGeometry::GroupOf(index));
        FitListHeight();
    }
}

void TTileGrid::FitListHeight()
{
    if (list_->widget()->height() != geometry_.ListBottom())
        list_->widget()->resize(ListWidth(), geometry_.ListBottom());
}

void TTileGrid::ApplyGroup(std::size_t g)
{
    QWidget* group = groups_[g];
    const QRect rows = geometry_.GroupRect(g);
    if (rows.isNull()) {
        group->hide();
        return;
    }
    if (group->geometry() != rows)
        group->setGeometry(rows);
    if (const std::optional<QRegion> mask = geometry_.GroupMask(g))
        group->setMask(*mask);
    else
        group->clearMask();
    group->show();
}
