// Handing ed2k links to the download manager: one tile's button, the batch button for every
// ticked tile, and the results of fetching a tile's link (UM_GETSINGLEDETAIL).
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "platform/CodePage.h"
#include "platform/TestSteps.h"
#include "results/Ed2kAgent.h"
#include "results/ResourcePartControl.h"
#include "results/TileGrid.h"
#include "results/TileStatusTexts.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"
#include "util/ErrorLog.h"

#include <QLabel>

namespace {

constexpr int kMaxTicked = 100;

bool IsFailedFetch(const QByteArray& status)
{
    const std::optional<TFetchResult> result = ReadFetchResult(status);
    return result == TFetchResult::PageFailed || result == TFetchResult::NoLink;
}

// The second line of the hand-off's error box: what went wrong, and with which ed2k client (the
// one the desktop has registered for ed2k links, or aMule's link tool). Empty for other failures.
QString HandOffFailureCause(const std::exception& error)
{
    const auto* ed2k = dynamic_cast<const EEd2kAgentError*>(&error);
    if (!ed2k)
        return QString();
    const QString detail = ed2k->Detail();
    const QString client = ed2k->Client();
    switch (ed2k->Failure()) {
    case TEd2kFailure::NoClient:
        return QStringLiteral("本机没有登记处理ed2k链接的下载软件（如aMule），也未找到aMule的ed2k链接工具"
                              "（软件包amule-utils）。");
    case TEd2kFailure::NoConfiguration:
        return QStringLiteral("%1：aMule尚未运行过（没有配置文件夹%2），请先启动一次aMule。").arg(client, detail);
    case TEd2kFailure::LinkRefused:
        return detail.isEmpty() ? QStringLiteral("%1拒绝了下载链接。").arg(client)
                                : QStringLiteral("%1拒绝了下载链接：%2").arg(client, detail);
    case TEd2kFailure::ToolFailed:
        return detail.isEmpty() ? QStringLiteral("%1没有正常运行。").arg(client)
                                : QStringLiteral("%1没有正常运行：%2").arg(client, detail);
    case TEd2kFailure::ClientFailed:
        return detail.isEmpty() ? QStringLiteral("无法启动下载软件%1。").arg(client)
                                : QStringLiteral("无法启动下载软件%1：%2").arg(client, detail);
    }
    return QString();
}

} // namespace

void TMainForm::ShowHandOffError(const std::exception& error)
{
    WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("hand-off failed: ") + QString::fromUtf8(error.what())), true);
    QString text = QStringLiteral("您本机上尚未安装迅雷软件！");
    const QString cause = HandOffFailureCause(error);
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    Info(text);
}

void TMainForm::SetHandOffStatus(const QString& text)
{
    ui->lbl_HandOffStatus->setText(text);
}

void TMainForm::ShowHandedOver(int links)
{
    SetHandOffStatus(QStringLiteral("已将%1个资源交给迅雷下载").arg(links));
    ReachStep("handoff.done"); // for the end-to-end tests (see TestSteps.h)
}

void TMainForm::MarkHandedOver(const std::vector<TRPartControl*>& tiles, const QString& status)
{
    for (TRPartControl* tile : tiles) {
        tile->SetHandedOver(true);
        tile->SetRStatus(status);
    }
}

// The bottom bar counts the ticked tiles, and how far they are over the limit of one batch.
void TMainForm::TileTickChanged(TRPartControl* tile)
{
    FTickedCount += tile->RChecked() ? 1 : -1;
    QString text;
    if (FTickedCount > 0)
        text = QStringLiteral("已勾选%1个资源").arg(FTickedCount);
    if (FTickedCount > kMaxTicked)
        text += QStringLiteral("，超出上限%1个").arg(FTickedCount - kMaxTicked);
    SetHandOffStatus(text);
}

void TMainForm::RPartDownLoadClick(TRPartControl* sender, const QString& eMuleAddr)
{
    ui->lbl_MaxLimitHint->hide();
    // Nothing raises the per-search counter, so this limit never refuses; it is kept as the
    // window has always had it.
    if (HandOverCount >= kMaxTicked) {
        ShowMaxLimitHint();
        return;
    }
    if (eMuleAddr.isEmpty()) {
        // A result read from the resource site comes without its link: it is fetched first, and
        // the hand-off follows when it arrives (UM_GETSINGLEDETAIL, TDetailLinkCode::Single).
        StartSingleDetailFetch(sender, false);
        return;
    }
    if (!IsHandOverLink(eMuleAddr)) {
        sender->SetRStatus(kTileLinkUnfit);
        return;
    }
    sender->SetOnDownLoadClick(nullptr);
    try {
        const std::unique_ptr<TThunderAgent> agent = FCreateThunderAgent();
        agent->AddTask(eMuleAddr, QString(), QString(), QString(), QString(), -1, 0, -1);
        agent->CommitTasks();
    } catch (const std::exception& error) {
        // The agent is released by now; the button works again before the box shows.
        ArmDownloadButton(sender);
        ShowHandOffError(error);
        return;
    }
    ArmDownloadButton(sender);
    MarkHandedOver({sender}, kTileHandedOver);
    ShowHandedOver(1);
}

int TMainForm::CheckedCount() const
{
    int ticked = 0;
    for (const TRPartLayoutGroup* tile : FGrid->Tiles())
        if (tile->RChecked())
            ++ticked;
    return ticked;
}

void TMainForm::ShowMaxLimitHint()
{
    // Sized to its text only when shown: measuring it in its own font at creation would load
    // that font before the login window shows, for a hint that is seldom seen.
    ui->lbl_MaxLimitHint->adjustSize();
    ui->lbl_MaxLimitHint->show();
}

bool TMainForm::IsCheckedOverLimit() const
{
    return CheckedCount() > kMaxTicked;
}

void TMainForm::Image7Click()
{
    ui->lbl_MaxLimitHint->hide();
    if (IsCheckedOverLimit()) {
        ShowMaxLimitHint();
        return;
    }
    if (CheckedCount() == 0) {
        Info(QStringLiteral("请先勾选要下载的资源！"));
        return;
    }
    // A ticked tile without a link stops the batch there: what was added before it is not
    // committed, and later ticked tiles without a link are marked as waiting for theirs. A link
    // that fails to go in ends the batch, and what was added before it is committed (and marked:
    // it went over, though the box tells of the failure).
    bool pending = false;
    bool failed = false;
    std::vector<TRPartControl*> queued;
    try {
        std::unique_ptr<TThunderAgent> agent;
        try {
            for (TRPartLayoutGroup* tile : FGrid->Tiles()) {
                if (!tile->RChecked())
                    continue;
                if (tile->EMuleAddr().isEmpty()) {
                    tile->SetOnDownLoadClick(nullptr);
                    tile->SetRStatus(kTileFetchingLink);
                    pending = true;
                    continue;
                }
                if (!IsHandOverLink(tile->EMuleAddr())) {
                    tile->SetRStatus(kTileLinkUnfit);
                    continue;
                }
                if (!agent)
                    agent = FCreateThunderAgent();
                if (!pending) {
                    agent->AddTask(tile->EMuleAddr(), QString(), QString(), QString(), QString(), -1, 0, -1);
                    queued.push_back(tile);
                    --HandOverCount;
                }
            }
        } catch (const std::exception&) {
            if (!queued.empty() && !pending) {
                agent->CommitTasks(); // a failing commit is then the failure shown
                MarkHandedOver(queued, kTileHandedOver);
            }
            throw;
        }
        if (!queued.empty() && !pending) {
            agent->CommitTasks();
            MarkHandedOver(queued, kTileHandedOver);
        }
    } catch (const std::exception& error) {
        ShowHandOffError(error);
        failed = true;
    }
    if (!failed && !queued.empty() && !pending)
        ShowHandedOver(static_cast<int>(queued.size()));
    // The marked tiles get their links fetched; the batch is completed when all have arrived.
    if (pending)
        StartDetailBatch();
}

TRPartControl* TMainForm::FindRPartBySearchUrl(const QString& url) const
{
    for (TRPartLayoutGroup* tile : FGrid->Tiles())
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

    switch (static_cast<TDetailLinkCode>(wParam)) {
    case TDetailLinkCode::Single: {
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
        NoteFetchedLink(tile);
        if (!IsHandOverLink(result->eMuleAddr)) {
            tile->SetRStatus(kTileLinkUnfit);
            return;
        }
        tile->SetRStatus(QStringLiteral("获取完成,正在启动迅雷..."));
        try {
            const std::unique_ptr<TThunderAgent> agent = FCreateThunderAgent();
            agent->AddTask(result->eMuleAddr, QString(), QString(), QString(), QString(), -1, 0, -1);
            agent->CommitTasks();
        } catch (const std::exception& error) {
            ShowHandOffError(error);
            return;
        }
        // "获取完成" says here that the fetched link went over.
        MarkHandedOver({tile}, kTileLinkFetched);
        ShowHandedOver(1);
        break;
    }
    case TDetailLinkCode::Batch: {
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
            NoteFetchedLink(tile);
        }
        break;
    }
    case TDetailLinkCode::BatchDone: {
        if (!EndDetailBatch()) {
            AfterDetailBatch();
            return;
        }
        std::vector<TRPartControl*> queued;
        try {
            std::unique_ptr<TThunderAgent> agent;
            for (TRPartLayoutGroup* tile : FGrid->Tiles()) {
                if (!tile->RChecked() || tile->EMuleAddr().isEmpty())
                    continue;
                // The record carries the fetched link; a tile without one hands over its own.
                const QString link = tile->RData() ? tile->RData()->eMuleAddr : tile->EMuleAddr();
                if (!IsHandOverLink(link)) {
                    ArmDownloadButton(tile);
                    tile->SetRStatus(kTileLinkUnfit);
                    continue;
                }
                if (!agent)
                    agent = FCreateThunderAgent();
                agent->AddTask(link, QString(), QString(), QString(), QString(), -1, 0, -1);
                queued.push_back(tile);
                ArmDownloadButton(tile);
            }
            if (agent)
                agent->CommitTasks();
            MarkHandedOver(queued, kTileHandedOver);
            if (!queued.empty())
                ShowHandedOver(static_cast<int>(queued.size()));
        } catch (const std::exception& error) {
            ShowHandOffError(error);
        }
        AfterDetailBatch();
        break;
    }
    default:
        break;
    }
}
