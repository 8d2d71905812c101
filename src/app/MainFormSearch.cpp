// The main window's side of a search: starting it, turning result batches into tiles, the grid
// layout, the category filter, unticking, and the offer of further result pages.
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "net/HttpCli.h"
#include "platform/AppTerminate.h"
#include "platform/CodePage.h"
#include "platform/TestSteps.h"
#include "results/Panel.h"
#include "results/ResourcePartControl.h"
#include "results/TileGrid.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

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
    const bool stops = SearchButtonStops();
    // A search asked for after a stop waits for the stopped pass to end, which is at once.
    const bool usable = stops || !SearchBusy() || FPassStopped;
    TPanel* button = ui->SearchButtonPanel;
    if (stops)
        button->OnClick = [this](TPanel*) { StopSearch(); };
    else if (usable)
        button->OnClick = [this](TPanel*) { SearchButtonPanelClick(); };
    else
        button->OnClick = nullptr;
    const bool changed = button->isEnabled() != usable || button->property("stops").toBool() != stops;
    if (!changed)
        return;
    button->setEnabled(usable);
    button->setProperty("stops", stops);
    button->setToolTip(stops ? QStringLiteral("停止搜索（Esc）") : QString());
    button->setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The window draws the button's picture (paintEvent).
    update(button->geometry());
}

void TMainForm::EndSearchPass()
{
    FPass = TSearchPass::None;
    FPassStop.reset();
    FPassStopped = false;
    ShowSearchButtonState();
    if (FSearchAfterStop) {
        FSearchAfterStop = false;
        // Not from inside the ended pass's last message.
        QTimer::singleShot(0, this, [this] { SearchButtonPanelClick(); });
    }
}

void TMainForm::StopSearch()
{
    if (!SearchButtonStops())
        return;
    FPassStopped = true;
    FPassStop->Stop();
    // Results shown: what had arrived. A batch being made goes on with the tiles it brought.
    ui->pnl_LoadRPart->hide();
    ui->ScrollBox1->show();
    ShowSearchButtonState();
    ReachStep("search.stopped"); // for the end-to-end tests (see TestSteps.h)
}

void TMainForm::SearchEnter()
{
    if (!SearchButtonStops() && ui->SearchButtonPanel->OnClick) {
        auto click = ui->SearchButtonPanel->OnClick;
        click(nullptr);
    }
}

void TMainForm::SearchEditKeyPress(QKeyEvent* event, bool& handled)
{
    if (event->key() == Qt::Key_Escape && SearchButtonStops()) {
        handled = true;
        StopSearch();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    handled = true;
    SearchEnter();
}

void TMainForm::SearchButtonPanelClick()
{
    if (!LoggedIn)
        return;
    // A running pass still adds records to the list, and a batch being made still reads them;
    // freeing them now would pull them from under it. Enter, which calls this directly while the
    // button's handler is set, is ignored the same way. A pass that was stopped ends at once: the
    // search starts then.
    if (FPassStopped) {
        FSearchAfterStop = true;
        return;
    }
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
    ui->ProgressBar1->Restart(0);
    ForgetDetailFetches();
    ClearSearchResults();
    ui->pnl_LoadRPart->show();
    ClearRPartList();
    FOfferDeclined = false;
    FPass = TSearchPass::First;
    FPassStop = std::make_shared<THttpStop>();
    ShowSearchButtonState();
    ui->lbl_MaxLimitHint->hide();
    SetHandOffStatus(QString());
    ui->Lbl_SearchResult->hide();
    ui->Lbl_SearchResult->setText(QStringLiteral("共搜索到%s个资源"));
    RememberSearch(ui->SearchEdit->text());
    FStarter.FirstPass(ToAnsi(TrimControls(ui->SearchEdit->text()).toString()), FHandle, FPassStop);
    ShowNormalFilterPictures();
}

void TMainForm::ClearSearchResults()
{
    ClearSearchResultList();
}

void TMainForm::ClearRPartList()
{
    FResizeDetached = true;
    FGrid->Clear();
    FDuplicates.Clear();
    FTickedCount = 0;
    if (ui && ui->lbl_ShownCount)
        ui->lbl_ShownCount->hide();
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
    const auto code = static_cast<TSearchPassCode>(wParam);
    if (FPassStopped) {
        // What a stopped pass still reports is dropped; its last message ends it, without a box.
        if (code == TSearchPassCode::Batch) {
            const std::unique_ptr<TThreadMessageData> data(reinterpret_cast<TThreadMessageData*>(lParam));
            delete (data ? data->ResultObjects : nullptr);
        }
        const bool last = code == TSearchPassCode::Failed || code == TSearchPassCode::NothingFound
                          || (FPass == TSearchPass::First && code == TSearchPassCode::Batch)
                          || (FPass == TSearchPass::NextPages && code == TSearchPassCode::PagesDone);
        if (last)
            EndSearchPass();
        return;
    }
    switch (code) {
    case TSearchPassCode::ProgressStart: {
        ui->ScrollBox1->hide();
        ui->ProgressBar1->Restart(static_cast<int>(lParam));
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
    // The box comes first; the search can start again once it is closed.
    case TSearchPassCode::Failed:
        Info(QStringLiteral("搜索出现错误！请重新搜索！"));
        ui->pnl_LoadRPart->hide();
        EndSearchPass();
        break;
    case TSearchPassCode::NothingFound:
        Info(QStringLiteral("尚未搜索到资源请换关键字重新搜索！"));
        ui->pnl_LoadRPart->hide();
        EndSearchPass();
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
    // Input that waited for the batch is handled after its first tile, then once a frame.
    FLastMessageProcessing = NowMs() - kMessageIntervalMs;
    if (batch) {
        TSearchObjList::Locked records(*batch);
        for (TSearchObj* record : *records) {
            if (ApplicationTerminated())
                break;
            ui->ProgressBar1->StepIt();
            AppendTile(record);
            ProcessMessagesNow();
        }
    }
    ui->ProgressBar1->ShowSteps();
    // The new tiles show once the whole list is laid out. A list that was scrolled (one that
    // further pages are added to) keeps the place it was read at.
    ui->ScrollBox1->hide();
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
    FGrid->AddTile([this, record](TRPartLayoutGroup* tile) {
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
        // The tile is the last of the arrivals already; the batch lays the list out afterwards.
        NoteDuplicate(FGrid->Tiles().size() - 1);
    });
}

// Duplicates are judged by the links the tiles have: one read from a result page has none until
// it is fetched (for a hand-off or a copy), and a tile whose link does not read as an ed2k file
// link (no link, a magnet link, a broken one) is never a duplicate, nor the original of one.
bool TMainForm::NoteDuplicate(std::size_t arrival)
{
    const std::vector<TRPartLayoutGroup*>& tiles = FGrid->Tiles();
    const std::optional<std::size_t> duplicate = FDuplicates.Note(arrival, tiles[arrival]->EMuleAddr());
    if (!duplicate)
        return false;
    tiles[*duplicate]->SetDuplicate(true);
    return true;
}

void TMainForm::NoteFetchedLink(const TRPartControl* tile)
{
    const std::vector<TRPartLayoutGroup*>& tiles = FGrid->Tiles();
    const auto at = std::find(tiles.begin(), tiles.end(), tile);
    if (at == tiles.end())
        return;
    // A batch being made lays the list out when it is done.
    if (NoteDuplicate(static_cast<std::size_t>(at - tiles.begin())) && FGrid->Narrowing().HidesDuplicates()
        && FBatchesInProgress == 0)
        LayoutRParts();
}

const std::vector<TRPartLayoutGroup*>& TMainForm::RPartList() const
{
    return FGrid->Tiles();
}

void TMainForm::LayoutRParts()
{
    FGrid->Layout();
    ShowShownCount();
}

void TMainForm::ScrollBox1Resize()
{
    LayoutRParts();
}

void TMainForm::ScrollResultsTo(int action)
{
    ui->ScrollBox1->verticalScrollBar()->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
}

void TMainForm::ProcessMessagesNow()
{
    const qint64 now = NowMs();
    if (now - FLastMessageProcessing < kMessageIntervalMs)
        return;
    QCoreApplication::processEvents();
    FLastMessageProcessing = NowMs();
}

void TMainForm::FilterClick(TImage* button, const std::function<bool(const TRPartControl*)>& passes)
{
    // Ignored while a search is started and its first pass runs (the list is about to be
    // replaced), as while the search button stays disabled for it. During a next-pages pass the
    // filter works on the tiles there are; one clicked while a batch is made applies when the
    // batch is laid out.
    if (FPass == TSearchPass::First)
        return;
    FGrid->SetFilter({passes, [this, button] { MarkFilterButton(button); }});
    if (FBatchesInProgress > 0)
        return;
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    LayoutRParts();
    ScrollResultsTo(QAbstractSlider::SliderPageStepAdd);
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    ReachStep("filter.applied"); // for the end-to-end tests (see TestSteps.h)
}

// The button of the filter the tiles now follow is marked.
void TMainForm::MarkFilterButton(TImage* button)
{
    ShowNormalFilterPictures();
    if (button == ui->Image1)
        button->SetPicture(RightPanelButtonAllBitmap2);
    else if (button == ui->Image2)
        button->SetPicture(RightPanelButtonVideoBitmap2);
    else if (button == ui->Image3)
        button->SetPicture(RightPanelButtonMusicBitmap2);
    else
        button->SetPicture(RightPanelButtonOthersBitmap2);
}

void TMainForm::Image1Click()
{
    FilterClick(ui->Image1, [](const TRPartControl*) { return true; });
}

void TMainForm::Image2Click()
{
    FilterClick(ui->Image2, [](const TRPartControl* t) { return t->RFileType() == TRFileType::RFTVideo; });
}

void TMainForm::Image3Click()
{
    FilterClick(ui->Image3, [](const TRPartControl* t) { return t->RFileType() == TRFileType::RFTMusic; });
}

void TMainForm::Image4Click()
{
    FilterClick(ui->Image4, [](const TRPartControl* t) { return t->RFileType() == TRFileType::RFTDefault; });
}

void TMainForm::Image6Click()
{
    for (TRPartLayoutGroup* tile : FGrid->Tiles())
        tile->SetRChecked(false);
}

bool TMainForm::DoMouseWheel(Qt::KeyboardModifiers, int wheelDelta, const QPoint&)
{
    QScrollBar* bar = ui->ScrollBox1->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before - wheelDelta);
    // For the end-to-end tests (see TestSteps.h): the notches that moved the list, and every notch
    // once it has been dealt with (a question for further pages included).
    if (bar->value() != before)
        ReachStep("list.scrolled");
    const auto taken = qScopeGuard([] { ReachStep("list.wheel-taken"); });
    // At the very bottom of a list that can scroll at all.
    const bool atBottom = bar->maximum() > 0 && bar->value() == bar->maximum();
    if (!atBottom)
        FOfferDeclined = false;
    // Further pages are offered only from a finished list while no search thread runs.
    if (SearchBusy() || NextPageBusy || !atBottom || FOfferDeclined
        || SearchTotalCount == static_cast<qint64>(FGrid->Tiles().size()))
        return true;
    if (!AskQuestion(QStringLiteral("是否继续搜索下一页？"))) {
        FOfferDeclined = true;
        return true;
    }
    NextPageBusy = true;
    FPass = TSearchPass::NextPages;
    FPassStop = std::make_shared<THttpStop>();
    ShowSearchButtonState();
    FStarter.NextPages(ToAnsi(TrimControls(ui->SearchEdit->text()).toString()), FHandle, FPassStop);
    return true;
}
