// Fetching the links that tiles read from the resource site lack, and the tile's context menu.
// The fetches report through UM_GETSINGLEDETAIL (MainFormHandOff.cpp); this file starts them and
// keeps what the handler needs to tell current results from stale ones.
#include "app/MainFormUnit.h"

#include "platform/OpenUrl.h"
#include "results/ResourcePartControl.h"
#include "results/TileGrid.h"
#include "results/TileStatusTexts.h"
#include "search/DetailLinkThread.h"
#include "search/DetailPage.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

namespace {

TDetailLinkRequest RequestFor(const TRPartControl* tile)
{
    return {tile->RSearchUrl(), tile->RData() ? tile->RData()->Referer : QString()};
}

} // namespace

TDetailFetchStarter DefaultDetailFetchStarter()
{
    return [](const TDetailFetchStart& start) {
        auto* thread = new TLMBDetailLinkThread(start.Kind, start.Requests, start.SiteRoot);
        thread->SetMainHandle(start.MainHandle);
        thread->SetCancelFlag(start.Cancel);
        thread->Start();
    };
}

void TMainForm::ConnectTileMenu(TRPartControl* tile)
{
    tile->SetOnCopyLinkClick([this](TRPartControl* t) { CopyTileLink(t); });
    tile->SetOnOpenPageClick([this](TRPartControl* t) { OpenTileDetailPage(t); });
    tile->SetOnCopyTickedClick([this](TRPartControl*) { CopyTickedLinks(); });
}

void TMainForm::StartSingleDetailFetch(TRPartControl* tile, bool copyOnly)
{
    // A result without a detail page (an answer of the search API that came without a link)
    // has nowhere to fetch its link from.
    if (tile->RSearchUrl().isEmpty()) {
        tile->SetRStatus(kTileLinkFailed);
        return;
    }
    // The download button stays dead until the result arrives, so a second click cannot start
    // a second fetch; copying leaves the button alone.
    if (!copyOnly)
        tile->SetOnDownLoadClick(nullptr);
    tile->SetRStatus(kTileFetchingLink);
    FDetail.Single << tile->RSearchUrl();
    if (copyOnly)
        FDetail.CopyOnly << tile->RSearchUrl();
    FDetailStarter({TLMBDetailLinkThread::Kind::Single, {RequestFor(tile)}, SiteRootUrl, FHandle, nullptr});
}

// The batch button has marked ticked tiles without a link (dead button, "正在获取下载地址...");
// one thread fetches all of them, page after page, and its BatchDone completes the hand-off. One
// batch runs at a time: a second request waits for the running batch to end.
void TMainForm::StartDetailBatch()
{
    if (FDetail.BatchRunning) {
        FDetail.BatchQueued = true;
        return;
    }
    QStringList urls;
    std::vector<TDetailLinkRequest> requests = MarkedTileRequests(urls);
    if (!requests.empty()) {
        RunDetailBatch(std::move(requests), urls);
        return;
    }
    // Nothing to fetch: the tiles that have their link are handed over at once.
    TSearchObj none;
    TThreadMessageData done;
    done.ResultData = FetchResultText(TFetchResult::Fetched);
    done.ResultObject = &none;
    UMGetSingleDetail(static_cast<WPARAM>(TDetailLinkCode::BatchDone), reinterpret_cast<LPARAM>(&done));
}

// The ticked tiles that wait for a link; those without a detail page fail at once.
std::vector<TDetailLinkRequest> TMainForm::MarkedTileRequests(QStringList& urls)
{
    std::vector<TDetailLinkRequest> requests;
    for (TRPartLayoutGroup* tile : FGrid->Tiles()) {
        if (!tile->RChecked() || !tile->EMuleAddr().isEmpty() || tile->OnDownLoadClick())
            continue;
        if (tile->RSearchUrl().isEmpty()) {
            tile->SetRStatus(kTileLinkFailed);
            ArmDownloadButton(tile);
            continue;
        }
        requests.push_back(RequestFor(tile));
        urls << tile->RSearchUrl();
    }
    return requests;
}

void TMainForm::RunDetailBatch(std::vector<TDetailLinkRequest> requests, const QStringList& urls)
{
    FDetail.BatchRunning = true;
    FDetail.BatchStale = false;
    FDetail.BatchUrls = urls;
    FDetail.BatchCancel = std::make_shared<std::atomic<bool>>(false);
    FDetailStarter({TLMBDetailLinkThread::Kind::Batch, std::move(requests), SiteRootUrl, FHandle, FDetail.BatchCancel});
}

// A new search replaces the tiles: what is being fetched now belongs to none of the new ones.
void TMainForm::ForgetDetailFetches()
{
    FDetail.StaleSingle << FDetail.Single;
    FDetail.Single.clear();
    FDetail.CopyOnly.clear();
    if (FDetail.BatchRunning) {
        FDetail.BatchStale = true;
        *FDetail.BatchCancel = true;
    }
    FDetail.BatchQueued = false;
    FDetail.BatchUrls.clear();
}

TMainForm::SingleDetailUse TMainForm::TakeSingleDetail(const QString& searchUrl)
{
    if (FDetail.StaleSingle.removeOne(searchUrl))
        return SingleDetailUse::Ignore;
    if (FDetail.Single.removeOne(searchUrl) && FDetail.CopyOnly.removeOne(searchUrl))
        return SingleDetailUse::Copy;
    // Our own download fetch, or a result nobody here asked for: the hand-off as always.
    return SingleDetailUse::HandOver;
}

void TMainForm::FinishLinkCopy(TRPartControl* tile, const QString& link, bool failed)
{
    if (failed) {
        tile->SetRStatus(kTileLinkFailed);
        return;
    }
    tile->SetEMuleAddr(link);
    if (tile->RData())
        tile->RData()->eMuleAddr = link;
    tile->SetRStatus(kTileLinkFetched);
    NoteFetchedLink(tile);
    QGuiApplication::clipboard()->setText(link);
}

// Code 3 arrived: true when it ends a batch of the current list (or one nobody here started),
// false for the stale batch of an earlier list.
bool TMainForm::EndDetailBatch()
{
    const bool stale = FDetail.BatchRunning && FDetail.BatchStale;
    FDetail.BatchRunning = false;
    FDetail.BatchStale = false;
    FDetail.BatchCancel.reset();
    return !stale;
}

// After a batch: tiles it fetched for but that were unticked meanwhile got no answer from the
// hand-off; their buttons work again. Then a batch that waited starts.
void TMainForm::AfterDetailBatch()
{
    for (TRPartLayoutGroup* tile : FGrid->Tiles()) {
        if (tile->OnDownLoadClick() || !tile->EMuleAddr().isEmpty() || tile->RStatus() != kTileFetchingLink
            || !FDetail.BatchUrls.contains(tile->RSearchUrl()) || FDetail.Single.contains(tile->RSearchUrl()))
            continue;
        tile->SetRStatus(QString());
        ArmDownloadButton(tile);
    }
    FDetail.BatchUrls.clear();
    // The batch that just ended has handed over every ticked tile with a link, so a request that
    // waited only needs the links still missing.
    if (FDetail.BatchQueued) {
        FDetail.BatchQueued = false;
        QStringList urls;
        std::vector<TDetailLinkRequest> requests = MarkedTileRequests(urls);
        if (!requests.empty())
            RunDetailBatch(std::move(requests), urls);
    }
}

void TMainForm::ArmDownloadButton(TRPartControl* tile)
{
    tile->SetOnDownLoadClick([this](TRPartControl* sender, const QString& link) { RPartDownLoadClick(sender, link); });
}

void TMainForm::CopyTileLink(TRPartControl* tile)
{
    if (!tile->EMuleAddr().isEmpty()) {
        QGuiApplication::clipboard()->setText(tile->EMuleAddr());
        return;
    }
    StartSingleDetailFetch(tile, true);
}

// The links of the ticked tiles, one a line in list order; a ticked tile without its link yet is
// left out, and the bottom bar says how many were.
void TMainForm::CopyTickedLinks()
{
    QStringList links;
    int without = 0;
    for (const TRPartLayoutGroup* tile : FGrid->Tiles()) {
        if (!tile->RChecked())
            continue;
        if (tile->EMuleAddr().isEmpty())
            ++without;
        else
            links << tile->EMuleAddr();
    }
    if (links.isEmpty() && without == 0)
        return;
    if (!links.isEmpty())
        QGuiApplication::clipboard()->setText(links.join(QLatin1Char('\n')));
    QString text = QStringLiteral("已复制%1个下载链接").arg(links.size());
    if (without > 0)
        text += QStringLiteral("，%1个尚无链接").arg(without);
    SetHandOffStatus(text);
}

// Ctrl+C outside a text field: the ticked tiles' links, or else the focused tile's.
void TMainForm::CopyShortcut()
{
    if (FTickedCount > 0) {
        CopyTickedLinks();
        return;
    }
    for (QObject* object = QApplication::focusWidget(); object; object = object->parent()) {
        if (auto* widget = qobject_cast<TTileWidget*>(object)) {
            CopyTileLink(widget->Tile());
            return;
        }
    }
}

void TMainForm::OpenTileDetailPage(TRPartControl* tile)
{
    const QString url = DetailPageUrl(tile->RSearchUrl(), SiteRootUrl);
    if (!url.isEmpty())
        OpenUrlInBrowser(url);
}
