#include "results/TileGrid.h"

#include "results/ResourcePartControl.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

TTileGrid::TTileGrid(QScrollArea* list, std::function<void()> breathe)
    : list_(list), breathe_(std::move(breathe)), geometry_(QSize(TRPartControl::kTileWidth, TRPartControl::kTileHeight))
{
    const QScrollBar* bar = list_->verticalScrollBar();
    revealOnScroll_ = QObject::connect(bar, &QScrollBar::valueChanged, [this] { Reveal(); });
    revealOnResize_ = QObject::connect(bar, &QScrollBar::rangeChanged, [this] { Reveal(); });
}

TTileGrid::~TTileGrid()
{
    QObject::disconnect(revealOnScroll_);
    QObject::disconnect(revealOnResize_);
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
    for (QWidget* group : groups_)
        delete group;
}

int TTileGrid::ListWidth() const
{
    return list_->width();
}

std::vector<TRPartLayoutGroup*> TTileGrid::TilesInListOrder() const
{
    std::vector<TRPartLayoutGroup*> tiles;
    tiles.reserve(order_.size());
    for (std::size_t index : order_)
        tiles.push_back(tiles_[index]);
    return tiles;
}

int TTileGrid::Columns() const
{
    return geometry_.Columns(ListWidth());
}

bool TTileGrid::Shows(const TRPartControl* tile) const
{
    return tile->FilterStatus() && narrowing_.Keeps(tile->RCaption(), tile->RSizeBytes());
}

TRPartLayoutGroup* TTileGrid::ShownNeighbour(const TRPartControl* tile, int step) const
{
    // The shown tiles in the list's order, and where tile stands among them.
    std::vector<TRPartLayoutGroup*> shown;
    std::ptrdiff_t at = -1;
    for (std::size_t index : order_) {
        if (!Shows(tiles_[index]))
            continue;
        if (tiles_[index] == tile)
            at = static_cast<std::ptrdiff_t>(shown.size());
        shown.push_back(tiles_[index]);
    }
    if (at < 0)
        return nullptr;
    const std::ptrdiff_t to = at + step;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(shown.size()))
        return nullptr;
    return shown[static_cast<std::size_t>(to)];
}

void TTileGrid::SetSort(TTileSort sort)
{
    if (sort == sort_)
        return;
    sort_ = sort;
    orderChanged_ = true;
}

bool TTileGrid::TileBefore(std::size_t a, std::size_t b) const
{
    return SortsBefore(sort_, tiles_[a]->SortKey(), tiles_[b]->SortKey());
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
    if (sort_ == TTileSort::Arrival || orderChanged_) {
        order_.push_back(index);
        if (!orderChanged_ && !layoutRunning_)
            PlaceTile(order_.size() - 1);
        return tile;
    }
    // In a sorted list the tile takes its place among the others; it shows with the next pass,
    // and a pass under way starts again.
    const auto place = std::upper_bound(order_.begin(), order_.end(), index,
                                        [this](std::size_t a, std::size_t b) { return TileBefore(a, b); });
    order_.insert(place, index);
    tile->hide();
    if (layoutRunning_)
        layoutAgain_ = true;
    return tile;
}

void TTileGrid::Clear()
{
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
    tiles_.clear();
    order_.clear();
    orderChanged_ = false;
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
        ApplyOrder();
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

void TTileGrid::ApplyOrder()
{
    if (!orderChanged_)
        return;
    orderChanged_ = false;
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    if (sort_ != TTileSort::Arrival)
        std::stable_sort(order_.begin(), order_.end(),
                         [this](std::size_t a, std::size_t b) { return TileBefore(a, b); });
}

bool TTileGrid::RunPass()
{
    // In arrival order each group holds one stretch of the list; in a sorted list every tile stays
    // in the group it arrived in, and a group spans the rows of all its tiles.
    const bool scattered = sort_ != TTileSort::Arrival;
    geometry_.Restart(groups_.size(), scattered);
    // First where every tile goes, without touching a widget; then the groups one at a time,
    // with the window's messages handled between them.
    std::vector<std::optional<QPoint>> places(tiles_.size());
    const int width = ListWidth();
    for (std::size_t position = 0; position < order_.size(); ++position) {
        const std::size_t index = order_[position];
        geometry_.AddGroupOf(index);
        if (Shows(tiles_[index]))
            places[index] = geometry_.Place(position, TTileGridGeometry::GroupOf(index), width).inGroup;
    }
    for (placedGroups_ = 0; placedGroups_ < groups_.size();) {
        const std::size_t g = placedGroups_++;
        MoveTilesOf(g, places);
        ApplyGroup(g, false);
        breathe_();
        if (layoutAgain_ || pendingFilter_)
            return false;
    }
    list_->widget()->resize(width, geometry_.ListBottom());
    return true;
}

void TTileGrid::MoveTilesOf(std::size_t g, const std::vector<std::optional<QPoint>>& places)
{
    const std::size_t first = g * TTileGridGeometry::kTilesPerGroup;
    const std::size_t end = std::min(first + TTileGridGeometry::kTilesPerGroup, tiles_.size());
    QWidget* group = groups_[g];
    // Each tile shown or hidden costs Qt as much again for every part of it; in a hidden group it
    // costs a flag, and the parts show when the group does. A group far from the view whose
    // tiles come or go is therefore put away, to show when the list is scrolled near it (Reveal),
    // unless it holds the keyboard focus or a pressed mouse, which would move.
    if (group->isVisible() && !Near(geometry_.GroupRect(g))) {
        bool comesOrGoes = false;
        for (std::size_t i = first; i < end && !comesOrGoes; ++i)
            comesOrGoes = tiles_[i]->isHidden() == places[i].has_value();
        const QWidget* focus = QApplication::focusWidget();
        if (comesOrGoes && !(focus && group->isAncestorOf(focus)) && QGuiApplication::mouseButtons() == Qt::NoButton)
            group->hide();
    }
    for (std::size_t i = first; i < end; ++i) {
        TRPartLayoutGroup* tile = tiles_[i];
        if (places[i]) {
            tile->move(*places[i]);
            tile->show();
        } else {
            tile->hide();
        }
    }
}

bool TTileGrid::Near(const QRect& rows) const
{
    // The view and one view's height above and below it.
    const int top = list_->verticalScrollBar()->value();
    const int height = list_->viewport()->height();
    return rows.bottom() >= top - height && rows.top() < top + 2 * height;
}

void TTileGrid::Reveal()
{
    const std::size_t placed = layoutRunning_ ? placedGroups_ : groups_.size();
    for (std::size_t g = 0; g < placed && g < geometry_.GroupCount(); ++g) {
        const QRect rows = geometry_.GroupRect(g);
        if (groups_[g]->isHidden() && !rows.isNull() && Near(rows))
            groups_[g]->show();
    }
}

// Puts the newest tile (at this place of the list's order) into the next free cell of the grid, or
// hides it when it does not show; its group and the list take their new size at once.
void TTileGrid::PlaceTile(std::size_t position)
{
    const std::size_t index = order_[position];
    TRPartLayoutGroup* tile = tiles_[index];
    const std::size_t group = TTileGridGeometry::GroupOf(index);
    geometry_.AddGroupOf(index);
    if (!Shows(tile)) {
        tile->hide();
        return;
    }
    const TTileGridGeometry::TPlacement placement = geometry_.Place(position, group, ListWidth());
    if (placement.earlierGroupChanged)
        ApplyGroup(*placement.earlierGroupChanged);
    tile->move(placement.inGroup);
    tile->show();
    ApplyGroup(group);
    FitListHeight();
}

void TTileGrid::FitListHeight()
{
    if (list_->widget()->height() != geometry_.ListBottom())
        list_->widget()->resize(ListWidth(), geometry_.ListBottom());
}

void TTileGrid::ApplyGroup(std::size_t g, bool showFar)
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
    if (showFar || Near(rows))
        group->show();
}
