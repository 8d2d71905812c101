// Handing ed2k links to the download manager: one tile's button, the batch button for every
// ticked tile, and the results of fetching a tile's link (UM_GETSINGLEDETAIL).
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "app/TileStatusTexts.h"
#include "app/UnitGlobalVars.h"
#include "results/ResourcePartControl.h"
#include "results/ThunderAgent.h"

#include <QLabel>

namespace {

constexpr int kMaxTicked = 100;

bool IsFailedFetch(const QByteArray& status)
{
    return status.compare("E", Qt::CaseInsensitive) == 0 || status.compare("L", Qt::CaseInsensitive) == 0;
}

} // namespace

void TMainForm::ShowHandOffError()
{
    Info(QStringLiteral("您本机上尚未安装迅雷软件！"));
}

void TMainForm::RPartDownLoadClick(TRPartControl* sender, const QString& eMuleAddr)
{
    ui->lbl_MaxLimitHint->hide();
    // Nothing raises the per-search counter, so this limit never refuses; it is kept as the
    // window has always had it.
    if (HandOverCount >= kMaxTicked) {
        ui->lbl_MaxLimitHint->show();
        return;
    }
    if (eMuleAddr.isEmpty()) {
        // A result read from the resource site comes without its link: it is fetched first, and
        // the hand-off follows when it arrives (UM_GETSINGLEDETAIL code 1).
        StartSingleDetailFetch(sender, false);
        return;
    }
    sender->SetOnDownLoadClick(nullptr);
    bool failed = false;
    try {
        TThunderAgent agent;
        agent.AddTask(eMuleAddr, TThunderAgent::LinkPassing::ByReference);
        agent.CommitTasks();
    } catch (const std::exception&) {
        failed = true;
    }
    ArmDownloadButton(sender);
    if (failed)
        ShowHandOffError();
}

bool TMainForm::IsCheckedOverLimit() const
{
    int ticked = 0;
    for (const TRPartLayoutGroup* tile : FRPartList)
        if (tile->RChecked())
            ++ticked;
    return ticked > kMaxTicked;
}

void TMainForm::Image7Click()
{
    ui->lbl_MaxLimitHint->hide();
    if (IsCheckedOverLimit()) {
        ui->lbl_MaxLimitHint->show();
        return;
    }
    bool pending = false;
    bool added = false;
    std::unique_ptr<TThunderAgent> agent;
    // A ticked tile without a link stops the batch there: what was added before it is not
    // committed, and later ticked tiles without a link are marked as waiting for theirs.
    auto finish = [&] {
        if (added && !pending)
            agent->CommitTasks();
        agent.reset();
    };
    try {
        try {
            for (TRPartLayoutGroup* tile : FRPartList) {
                if (!tile->RChecked())
                    continue;
                if (tile->EMuleAddr().isEmpty()) {
                    tile->SetOnDownLoadClick(nullptr);
                    tile->SetRStatus(kTileFetchingLink);
                    pending = true;
                    continue;
                }
                if (!agent)
                    agent = std::make_unique<TThunderAgent>();
                if (!pending) {
                    agent->AddTask(tile->EMuleAddr(), TThunderAgent::LinkPassing::ByValue);
                    --HandOverCount;
                    added = true;
                }
            }
        } catch (const std::exception&) {
            finish();
            throw;
        }
        finish();
    } catch (const std::exception&) {
        agent.reset();
        ShowHandOffError();
    }
    // The marked tiles get their links fetched; the batch is completed when all have arrived.
    if (pending)
        StartDetailBatch();
}

TRPartControl* TMainForm::FindRPartBySearchUrl(const QString& url) const
{
    for (TRPartLayoutGroup* tile : FRPartList)
        if (SameAsciiText(tile->RSearchUrl(), url))
            return tile;
    return nullptr;
}

void TMainForm::UMGetSingleDetail(WPARAM wParam, LPARAM lParam)
{
    const auto* data = reinterpret_cast<const TThreadMessageData*>(lParam);
    if (!data || !data->ResultObject)
        return;
    const TSearchObj* result = data->ResultObject;
    const bool failedFetch = IsFailedFetch(data->ResultData);

    switch (wParam) {
    case 1: {
        const SingleDetailUse use = TakeSingleDetail(result->SearchUrl);
        if (use == SingleDetailUse::Ignore)
            return;
        TRPartControl* tile = FindRPartBySearchUrl(result->SearchUrl);
        if (!tile)
            return;
        if (use == SingleDetailUse::Copy) {
            FinishLinkCopy(tile, result->eMuleAddr, failedFetch);
            return;
        }
        --HandOverCount;
        ArmDownloadButton(tile);
        if (failedFetch) {
            tile->SetEMuleAddr(QString());
            tile->SetRStatus(kTileLinkFailed);
            return;
        }
        tile->SetEMuleAddr(result->eMuleAddr);
        // The record keeps the link too: a later batch hands over the record's link.
        if (tile->RData())
            tile->RData()->eMuleAddr = result->eMuleAddr;
        tile->SetRStatus(QStringLiteral("获取完成,正在启动迅雷..."));
        try {
            TThunderAgent agent;
            agent.AddTask(result->eMuleAddr, TThunderAgent::LinkPassing::ByReference);
            agent.CommitTasks();
            tile->SetRStatus(kTileLinkFetched);
        } catch (const std::exception&) {
            ShowHandOffError();
        }
        break;
    }
    case 2: {
        if (FDetail.BatchStale)
            return;
        TRPartControl* tile = FindRPartBySearchUrl(result->SearchUrl);
        if (!tile || !tile->RChecked())
            return;
        ArmDownloadButton(tile);
        if (tile->RData())
            tile->RData()->eMuleAddr = result->eMuleAddr;
        tile->SetEMuleAddr(result->eMuleAddr);
        if (failedFetch) {
            tile->SetRStatus(kTileLinkFailed);
            tile->SetEMuleAddr(QString());
        } else {
            tile->SetRStatus(kTileLinkFetched);
        }
        break;
    }
    case 3: {
        if (!EndDetailBatch()) {
            AfterDetailBatch();
            return;
        }
        std::unique_ptr<TThunderAgent> agent;
        try {
            for (TRPartLayoutGroup* tile : FRPartList) {
                if (!tile->RChecked() || tile->EMuleAddr().isEmpty())
                    continue;
                if (!agent)
                    agent = std::make_unique<TThunderAgent>();
                // The record carries the fetched link; a tile without one hands over its own.
                agent->AddTask(tile->RData() ? tile->RData()->eMuleAddr : tile->EMuleAddr(),
                               TThunderAgent::LinkPassing::ByReference);
                ArmDownloadButton(tile);
            }
            if (agent)
                agent->CommitTasks();
        } catch (const std::exception&) {
            agent.reset();
            ShowHandOffError();
        }
        AfterDetailBatch();
        break;
    }
    default:
        break;
    }
}
