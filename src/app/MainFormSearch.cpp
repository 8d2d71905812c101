// The main window's side of a search: starting it, turning result batches into tiles, the grid
// layout, the category filter, unticking, and the offer of further result pages.
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "platform/AppTerminate.h"
#include "platform/CodePage.h"
#include "platform/TestSteps.h"
#include "results/Panel.h"
#include "results/ResourcePartControl.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegion>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

constexpr int kTileWidth = TRPartControl::kTileWidth;
constexpr int kTileHeight = TRPartControl::kTileHeight;
constexpr int kFirstColumnX = 5;
constexpr int kFirstRowY = 10;
constexpr int kColumnGap = 25;
constexpr int kTilesPerGroup = 50;
// A batch shows the list as soon as it has filled the visible part of it.
constexpr int kFirstScreenTiles = 14;
// Pending messages are handled between tiles, at most once per frame: handling them after every
// tile makes long lists many times slower without making the window feel any livelier.
constexpr qint64 kMessageIntervalMs = 16;

qint64 NowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

void TMainForm::ShowSearchButtonState()
{
    const bool usable = !SearchBusy();
    TPanel* button = ui->SearchButtonPanel;
    if (usable)
        button->OnClick = [this](TPanel*) { SearchButtonPanelClick(); };
    else
        button->OnClick = nullptr;
    if (button->isEnabled() == usable)
        return;
    button->setEnabled(usable);
    button->setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The window draws the button's picture (paintEvent).
    update(button->geometry());
}

void TMainForm::EndSearchPass()
{
    FPass = TSearchPass::None;
    ShowSearchButtonState();
}

void TMainForm::SearchEditKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    handled = true;
    if (ui->SearchButtonPanel->OnClick) {
        auto click = ui->SearchButtonPanel->OnClick;
        click(nullptr);
    }
}

void TMainForm::SearchButtonPanelClick()
{
    if (!LoggedIn)
        return;
    // A running pass still adds records to the list, and a batch being made still reads them;
    // freeing them now would pull them from under it. Enter, which calls this directly while the
    // button's handler is set, is ignored the same way.
    if (SearchBusy())
        return;
    // A field of spaces alone would search for nothing and wipe the results shown.
    if (TrimControls(ui->SearchEdit->text()).isEmpty()) {
        Info(QStringLiteral("请填写搜索内容！"));
        return;
    }
    HandOverCount = 0;
    SearchMaxPage = 0;
    SearchTotalCount = 0;
    SearchCurPage = 1;
    SearchPassCount = 0;
    ui->ProgressBar1->setMaximum(0);
    ForgetDetailFetches();
    ClearSearchResults();
    ui->pnl_LoadRPart->show();
    ClearRPartList();
    FOfferDeclined = false;
    FPass = TSearchPass::First;
    ShowSearchButtonState();
    ui->lbl_MaxLimitHint->hide();
    SetHandOffStatus(QString());
    ui->Lbl_SearchResult->hide();
    ui->Lbl_SearchResult->setText(QStringLiteral("共搜索到%s个资源"));
    FStarter.FirstPass(ToAnsi(TrimControls(ui->SearchEdit->text()).toString()), FHandle);
    ShowNormalFilterPictures();
}

void TMainForm::ClearSearchResults()
{
    ClearSearchResultList();
}

void TMainForm::ClearRPartList()
{
    FResizeDetached = true;
    for (TRPartLayoutGroup* tile : FRPartList)
        delete tile;
    FRPartList.clear();
    FTickedCount = 0;
    for (QWidget* group : FTileGroups)
        delete group;
    FTileGroups.clear();
    FGroupAreas.clear();
    FLastShownGroup = -1;
    FNextSlot = QPoint(kFirstColumnX, kFirstRowY);
    FListBottom = 0;
    // A filter clicked for the old list has nothing left to lay out; a pass that runs now
    // starts again on the new one.
    FPendingFilter.reset();
    if (FLayoutRunning)
        FLayoutAgain = true;
    if (ui && ui->ScrollBox1Contents)
        ui->ScrollBox1Contents->resize(ui->ScrollBox1->width(), 0);
    FResizeDetached = false;
}

void TMainForm::ShowNormalFilterPictures()
{
    ui->Image1->SetPicture(RightPanelButtonAllBitmap);
    ui->Image2->SetPicture(RightPanelButtonVideoBitmap);
    ui->Image3->SetPicture(RightPanelButtonMusicBitmap);
    ui->Image4->SetPicture(RightPanelButtonOthersBitmap);
}

void TMainForm::UMThreadOver(WPARAM wParam, LPARAM lParam)
{
    switch (static_cast<TSearchPassCode>(wParam)) {
    case TSearchPassCode::ProgressStart: {
        ui->ScrollBox1->hide();
        ui->ProgressBar1->setMaximum(static_cast<int>(lParam));
        ui->ProgressBar1->setValue(0);
        ui->pnl_LoadRPart->show();
        // Only the first pass of a search finds "%s" in the caption; later passes leave it.
        QString caption = ui->Lbl_SearchResult->text();
        const qsizetype at = caption.indexOf(QLatin1String("%s"));
        if (at >= 0)
            caption.replace(at, 2, QString::number(SearchTotalCount));
        ui->Lbl_SearchResult->setText(caption);
        ui->Lbl_SearchResult->adjustSize();
        ui->Lbl_SearchResult->show();
        break;
    }
    case TSearchPassCode::Batch: {
        // The first pass sends one batch, as its last message; a next-pages pass ends with PagesDone.
        const bool lastOfPass = FPass == TSearchPass::First;
        const auto endPass = qScopeGuard([&] {
            if (lastOfPass)
                EndSearchPass();
            ReachStep("search.batch-shown"); // for the end-to-end tests (see TestSteps.h)
        });
        AddBatch(reinterpret_cast<TThreadMessageData*>(lParam));
        break;
    }
    case TSearchPassCode::PagesDone:
        if (FPass == TSearchPass::NextPages)
            EndSearchPass();
        break;
    case TSearchPassCode::Failed:
        EndSearchPass();
        Info(QStringLiteral("搜索出现错误！请重新搜索！"));
        ui->pnl_LoadRPart->hide();
        break;
    case TSearchPassCode::NothingFound:
        EndSearchPass();
        Info(QStringLiteral("尚未搜索到资源请换关键字重新搜索！"));
        ui->pnl_LoadRPart->hide();
        break;
    default:
        break;
    }
}

void TMainForm::AddBatch(TThreadMessageData* message)
{
    // The record and the batch list are ours now; the records stay with SearchResultList.
    std::unique_ptr<TThreadMessageData> data(message);
    std::unique_ptr<TSearchObjList> batch(data ? data->ResultObjects : nullptr);
    // Pending messages are handled while the tiles are made; until the batch is done no search
    // may start and free the records this loop reads, and no further pages are offered from a
    // list that is still growing.
    ++FBatchesInProgress;
    ShowSearchButtonState();
    const auto batchDone = qScopeGuard([this] {
        --FBatchesInProgress;
        ShowSearchButtonState();
    });
    FOfferDeclined = false;
    QScrollBar* bar = ui->ScrollBox1->verticalScrollBar();
    if (batch) {
        TSearchObjList::Locked records(*batch);
        int added = 0;
        for (TSearchObj* record : *records) {
            if (ApplicationTerminated())
                break;
            if (ui->ProgressBar1->value() < ui->ProgressBar1->maximum())
                ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
            AppendTile(record);
            ++added;
            if (added == kFirstScreenTiles && !ui->ScrollBox1->isVisible()) {
                // Let the first screen of results show under the progress panel while the rest
                // of the batch is made.
                ui->ScrollBox1->show();
                ProcessMessagesNow(true);
            } else {
                ProcessMessagesNow();
            }
        }
    }
    // The tiles already stand where the layout puts them, so the list is not hidden again here.
    // Whoever scrolled the list while the tiles were made keeps the place they were reading.
    const int readingAt = bar->value();
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    LayoutRParts();
    ScrollResultsTo(QAbstractSlider::SliderPageStepAdd);
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    bar->setValue(readingAt);
    ui->pnl_LoadRPart->hide();
    ui->ScrollBox1->show();
}

void TMainForm::AppendTile(TSearchObj* record)
{
    const std::size_t index = FRPartList.size();
    if (index % kTilesPerGroup == 0) {
        auto* group = new QWidget(ui->ScrollBox1Contents);
        group->hide();
        FTileGroups.push_back(group);
    }
    auto* tile = new TRPartLayoutGroup(FTileGroups.back());
    FRPartList.push_back(tile);
    tile->SetRCaption(record->Caption);
    tile->SetRExt(record->Caption);
    tile->SetRSize(record->Size);
    tile->SetRStatus(QString());
    tile->SetEMuleAddr(record->eMuleAddr);
    ArmDownloadButton(tile);
    tile->SetRSearchUrl(record->SearchUrl);
    tile->SetRData(record);
    ConnectTileMenu(tile);
    tile->SetOnTickChange([this](TRPartControl* t) { TileTickChanged(t); });
    // Placed at once where the layout pass would put it, so that tiles show while a long batch
    // is still being made; a layout pass under way places it itself when it gets there.
    if (!FLayoutRunning)
        PlaceTile(index, true);
}

// Puts the tile at index into the next free cell of the grid, or hides it when it does not pass
// the filter. A group spans the full width of the list, from the row of its first shown tile to
// the row of its last; with applyGroup the group and the list take their new size at once.
void TMainForm::PlaceTile(std::size_t index, bool applyGroup)
{
    TRPartLayoutGroup* tile = FRPartList[index];
    const std::size_t g = index / kTilesPerGroup;
    if (FGroupAreas.size() <= g)
        FGroupAreas.resize(g + 1);
    if (!tile->FilterStatus()) {
        tile->hide();
        return;
    }
    if (FNextSlot.x() + kTileWidth > ui->ScrollBox1->width())
        FNextSlot = QPoint(kFirstColumnX, FNextSlot.y() + kTileHeight);
    const QPoint slot = FNextSlot;
    TGroupArea& area = FGroupAreas[g];
    if (area.rows.isNull()) {
        area.rows = QRect(0, slot.y(), ui->ScrollBox1->width(), kTileHeight);
        area.firstLeft = slot.x();
        area.nextInLastRow = false;
        // The group before ends in this row: it must leave this tile's cell free.
        if (FLastShownGroup >= 0 && static_cast<std::size_t>(FLastShownGroup) != g) {
            const auto before = static_cast<std::size_t>(FLastShownGroup);
            if (FGroupAreas[before].rows.bottom() >= slot.y()) {
                FGroupAreas[before].nextInLastRow = true;
                ApplyGroupArea(before);
            }
        }
    } else {
        area.rows.setBottom(slot.y() + kTileHeight - 1);
    }
    area.lastRight = slot.x() + kTileWidth;
    FLastShownGroup = static_cast<std::ptrdiff_t>(g);
    tile->move(slot.x(), slot.y() - area.rows.y());
    tile->show();
    FNextSlot.setX(slot.x() + kTileWidth + kColumnGap);
    FListBottom = std::max(FListBottom, slot.y() + kTileHeight);
    if (applyGroup) {
        ApplyGroupArea(g);
        if (ui->ScrollBox1Contents->height() != FListBottom)
            ui->ScrollBox1Contents->resize(ui->ScrollBox1->width(), FListBottom);
    }
}

void TMainForm::ApplyGroupArea(std::size_t g)
{
    QWidget* group = FTileGroups[g];
    const TGroupArea& area = FGroupAreas[g];
    if (area.rows.isNull()) {
        group->hide();
        return;
    }
    if (group->geometry() != area.rows)
        group->setGeometry(area.rows);
    // The shape: every row of the group, less the cells of other groups' tiles in its first and
    // last rows. Hit-testing and painting both follow it.
    const int width = area.rows.width(), height = area.rows.height();
    QRegion shape(0, 0, width, height);
    if (area.firstLeft > kFirstColumnX)
        shape -= QRegion(0, 0, area.firstLeft, kTileHeight);
    if (area.nextInLastRow && area.lastRight < width)
        shape -= QRegion(area.lastRight, height - kTileHeight, width - area.lastRight, kTileHeight);
    if (shape.rectCount() == 1 && shape.boundingRect() == QRect(0, 0, width, height))
        group->clearMask();
    else
        group->setMask(shape);
    group->show();
}

void TMainForm::LayoutRParts()
{
    if (FLayoutRunning) {
        FLayoutAgain = true;
        return;
    }
    FLayoutRunning = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{FLayoutRunning};
    do {
        FLayoutAgain = false;
        ApplyPendingFilter();
        RunLayoutPass();
    } while (FLayoutAgain || FPendingFilter);
}

// One pass over every tile; it ends early when a request that needs a new pass arrives while it
// lets the window handle messages.
void TMainForm::RunLayoutPass()
{
    FNextSlot = QPoint(kFirstColumnX, kFirstRowY);
    FListBottom = 0;
    FLastShownGroup = -1;
    FGroupAreas.assign(FTileGroups.size(), TGroupArea());
    for (std::size_t i = 0; i < FRPartList.size(); ++i) {
        PlaceTile(i, false);
        if ((i + 1) % kTilesPerGroup == 0 || i + 1 == FRPartList.size())
            ApplyGroupArea(i / kTilesPerGroup);
        ProcessMessagesNow();
        if (FLayoutAgain || FPendingFilter)
            return;
    }
    ui->ScrollBox1Contents->resize(ui->ScrollBox1->width(), FListBottom);
}

void TMainForm::ScrollBox1Resize()
{
    LayoutRParts();
}

void TMainForm::ScrollResultsTo(int action)
{
    ui->ScrollBox1->verticalScrollBar()->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
}

void TMainForm::ProcessMessagesNow(bool force)
{
    const qint64 now = NowMs();
    if (!force && now - FLastMessageProcessing < kMessageIntervalMs)
        return;
    QCoreApplication::processEvents();
    FLastMessageProcessing = NowMs();
}

void TMainForm::FilterClick(TImage* button, const std::function<bool(TRPartControl*)>& passes)
{
    if (!ui->SearchButtonPanel->isEnabled())
        return;
    FPendingFilter = TFilterChoice{button, passes};
    // A click while a pass runs is laid out by that pass when it starts again.
    if (FLayoutRunning)
        return;
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    LayoutRParts();
    ScrollResultsTo(QAbstractSlider::SliderPageStepAdd);
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    ReachStep("filter.applied"); // for the end-to-end tests (see TestSteps.h)
}

// The newest filter clicked: every tile's status, and its button marked.
void TMainForm::ApplyPendingFilter()
{
    if (!FPendingFilter)
        return;
    const TFilterChoice choice = std::move(*FPendingFilter);
    FPendingFilter.reset();
    for (TRPartLayoutGroup* tile : FRPartList)
        tile->SetFilterStatus(choice.passes(tile));
    ShowNormalFilterPictures();
    if (choice.button == ui->Image1)
        choice.button->SetPicture(RightPanelButtonAllBitmap2);
    else if (choice.button == ui->Image2)
        choice.button->SetPicture(RightPanelButtonVideoBitmap2);
    else if (choice.button == ui->Image3)
        choice.button->SetPicture(RightPanelButtonMusicBitmap2);
    else
        choice.button->SetPicture(RightPanelButtonOthersBitmap2);
}

void TMainForm::Image1Click()
{
    FilterClick(ui->Image1, [](TRPartControl*) { return true; });
}

void TMainForm::Image2Click()
{
    FilterClick(ui->Image2, [](TRPartControl* t) { return t->RFileType() == TRFileType::RFTVideo; });
}

void TMainForm::Image3Click()
{
    FilterClick(ui->Image3, [](TRPartControl* t) { return t->RFileType() == TRFileType::RFTMusic; });
}

void TMainForm::Image4Click()
{
    FilterClick(ui->Image4, [](TRPartControl* t) { return t->RFileType() == TRFileType::RFTDefault; });
}

void TMainForm::Image6Click()
{
    for (TRPartLayoutGroup* tile : FRPartList)
        tile->SetRChecked(false);
}

bool TMainForm::DoMouseWheel(Qt::KeyboardModifiers, int wheelDelta, const QPoint&)
{
    QScrollBar* bar = ui->ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - wheelDelta);
    // At the very bottom of a list that can scroll at all.
    const bool atBottom = bar->maximum() > 0 && bar->value() == bar->maximum();
    if (!atBottom)
        FOfferDeclined = false;
    // Further pages are offered only from a finished list while no search thread runs.
    if (SearchBusy() || NextPageBusy || !atBottom || FOfferDeclined
        || SearchTotalCount == static_cast<qint64>(FRPartList.size()))
        return true;
    if (!AskQuestion(QStringLiteral("是否继续搜索下一页？"))) {
        FOfferDeclined = true;
        return true;
    }
    NextPageBusy = true;
    FPass = TSearchPass::NextPages;
    ShowSearchButtonState();
    FStarter.NextPages(ToAnsi(TrimControls(ui->SearchEdit->text()).toString()), FHandle);
    return true;
}
