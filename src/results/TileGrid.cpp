#include "results/TileGrid.h"

#include "results/ResourcePartControl.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Widgets kept for tiles to come; more than the view holds are given up.
constexpr std::size_t kSpareWidgets = 48;

} // namespace

TTileGrid::TTileGrid(QScrollArea* list) : list_(list)
{
    const QScrollBar* bar = list_->verticalScrollBar();
    onScroll_ = QObject::connect(bar, &QScrollBar::valueChanged, [this] { BindNearTiles(); });
    onRange_ = QObject::connect(bar, &QScrollBar::rangeChanged, [this] { BindNearTiles(); });
}

TTileGrid::~TTileGrid()
{
    QObject::disconnect(onScroll_);
    QObject::disconnect(onRange_);
    for (TTileWidget* widget : bound_)
        delete widget;
    for (TTileWidget* widget : spare_)
        delete widget;
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
}

TTileGridGeometry TTileGrid::Geometry() const
{
    return TTileGridGeometry(QSize(TRPartControl::kTileWidth, TRPartControl::kTileHeight), list_->width());
}

std::vector<TRPartLayoutGroup*> TTileGrid::TilesInListOrder() const
{
    std::vector<TRPartLayoutGroup*> tiles;
    tiles.reserve(order_.size());
    for (std::size_t index : order_)
        tiles.push_back(tiles_[index]);
    return tiles;
}

bool TTileGrid::Shows(const TRPartControl* tile) const
{
    return tile->FilterStatus() && narrowing_.Keeps(tile->RCaption(), tile->RSizeBytes(), tile->Duplicate());
}

TRPartLayoutGroup* TTileGrid::ShownNeighbour(const TRPartControl* tile, int step) const
{
    if (!tile->Visible())
        return nullptr;
    const auto to = static_cast<std::ptrdiff_t>(tile->ShownIndex()) + step;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(shown_.size()))
        return nullptr;
    return tiles_[shown_[static_cast<std::size_t>(to)]];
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
    auto* tile = new TRPartLayoutGroup;
    tiles_.push_back(tile);
    setUp(tile);
    if (sort_ == TTileSort::Arrival || orderChanged_) {
        order_.push_back(index);
        return tile;
    }
    // In a sorted list the tile takes its place among the others.
    const auto place = std::upper_bound(order_.begin(), order_.end(), index,
                                        [this](std::size_t a, std::size_t b) { return TileBefore(a, b); });
    order_.insert(place, index);
    return tile;
}

void TTileGrid::Clear()
{
    for (TTileWidget* widget : bound_)
        Release(widget);
    bound_.clear();
    for (TRPartLayoutGroup* tile : tiles_)
        delete tile;
    tiles_.clear();
    order_.clear();
    shown_.clear();
    orderChanged_ = false;
    // A filter chosen for the old list has nothing left to lay out.
    pendingFilter_.reset();
    FitListSize();
}

void TTileGrid::Layout()
{
    ApplyPendingFilter();
    ApplyOrder();
    const TTileGridGeometry geometry = Geometry();
    shown_.clear();
    for (std::size_t index : order_) {
        TRPartControl* tile = tiles_[index];
        if (Shows(tile)) {
            ShowTile(tile, shown_.size(), geometry);
            shown_.push_back(index);
        } else {
            tile->SetPlace(false);
        }
    }
    FitListSize();
    BindNearTiles();
}

void TTileGrid::ShowTile(TRPartControl* tile, std::size_t shownIndex, const TTileGridGeometry& geometry)
{
    tile->SetPlace(true, geometry.Cell(shownIndex).topLeft(), shownIndex);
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

void TTileGrid::FitListSize()
{
    QWidget* content = list_->widget();
    if (!content)
        return;
    // No wider than the view beside a vertical scroll bar, whether the bar shows or not: the list
    // never scrolls sideways, also where a key would ask it to.
    const int width = list_->maximumViewportSize().width() - list_->verticalScrollBar()->sizeHint().width();
    const QSize size(width, Geometry().ListBottom(shown_.size()));
    if (content->size() != size)
        content->resize(size);
}

std::pair<std::size_t, std::size_t> TTileGrid::NearRange() const
{
    // The view and one view's height above and below it.
    const TTileGridGeometry geometry = Geometry();
    const int top = list_->verticalScrollBar()->value();
    const int height = list_->viewport()->height();
    const std::size_t first = std::min(geometry.FirstIndexAtOrBelow(top - height), shown_.size());
    const std::size_t end = std::min(
        geometry.FirstIndexAtOrBelow(top + 2 * height) + static_cast<std::size_t>(geometry.Columns()), shown_.size());
    return {first, std::max(first, end)};
}

void TTileGrid::Release(TTileWidget* widget)
{
    // A widget whose menu is open is in the middle of an event handler: it stays.
    const bool keep = spare_.size() < kSpareWidgets || widget->InUse();
    widget->Bind(nullptr);
    widget->hide();
    if (keep)
        spare_.push_back(widget);
    else
        widget->deleteLater(); // it may be handling the event that led here
}

void TTileGrid::BindNearTiles()
{
    QWidget* content = list_->widget();
    // Showing a widget can scroll the list (Qt keeps the focus in view), which asks again.
    if (!content || binding_)
        return;
    binding_ = true;
    const auto [first, end] = NearRange();
    // Widgets of tiles gone far away or hidden go back to the spares, unless the user works with
    // them; the others follow their tile's cell.
    std::vector<TTileWidget*> keep;
    keep.reserve(bound_.size());
    for (TTileWidget* widget : bound_) {
        const TRPartControl* tile = widget->Tile();
        const bool near = tile->Visible() && tile->ShownIndex() >= first && tile->ShownIndex() < end;
        if (!near && !(tile->Visible() && widget->InUse())) {
            Release(widget);
            continue;
        }
        if (widget->pos() != tile->Cell().topLeft())
            widget->move(tile->Cell().topLeft());
        keep.push_back(widget);
    }
    bound_ = std::move(keep);
    for (std::size_t i = first; i < end; ++i) {
        TRPartControl* tile = tiles_[shown_[i]];
        if (tile->Widget())
            continue;
        TTileWidget* widget = nullptr;
        if (spare_.empty()) {
            widget = new TTileWidget(content);
            if (widgetMade_)
                widgetMade_(widget);
        } else {
            widget = spare_.back();
            spare_.pop_back();
        }
        widget->Bind(tile);
        widget->move(tile->Cell().topLeft());
        widget->show();
        bound_.push_back(widget);
    }
    binding_ = false;
}

void TTileGrid::ScrollTo(const TRPartControl* tile)
{
    if (!tile->Visible())
        return;
    // The margins around the cell's middle reach one pixel past its edges, which then show.
    const QRect cell = tile->Cell();
    list_->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
    BindNearTiles();
}
