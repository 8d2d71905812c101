/*
 * Works through a list of detail pages on a worker thread, fetching one, looking for its link and
 * sending the outcome to the window before starting the next. FetchLink turns a failed fetch into
 * PageFailed, so one bad page does not end the batch. Cancellation is tested between requests
 * only: a fetch under way finishes and is still reported. The window handle and the cancel flag's
 * pointer are plain members read while the thread runs, so they have to be set before it starts.
 */
#include "search/DetailLinkThread.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "platform/UserMessages.h"
#include "search/DetailPage.h"
#include "settings/UnitTypeDefs.h"
#include "util/ErrorLog.h"

namespace {

struct FetchResult {
    TFetchResult Status;
    QString Link;
};

FetchResult FetchLink(THttpCli& client, const TDetailLinkRequest& request, const QString& siteRoot)
{
    const QString url = DetailPageUrl(request.SearchUrl, siteRoot);
    // A link that gives no usable address counts as PageFailed without a request or a log line.
    if (url.isEmpty())
        return {TFetchResult::PageFailed, QString()};
    try {
        const QString html = HttpGetText(client, url, request.Referer, AnswerDecoding::Utf8);
        const QString link = FindEd2kLink(html);
        return {link.isEmpty() ? TFetchResult::NoLink : TFetchResult::Fetched, link};
    } catch (const std::exception& error) {
        WriteLogLine(ErrorLogName, ToAnsi(url + QStringLiteral(": ") + QString::fromUtf8(error.what())), true);
    } catch (...) {
        WriteLogLine(ErrorLogName, ToAnsi(url + QStringLiteral(": unknown error")), true);
    }
    return {TFetchResult::PageFailed, QString()};
}

// Sends one outcome and waits for the window to handle it. Both record and data are locals, so a
// posted message would leave the window with pointers into a dead stack frame.
void Report(HWND window, TDetailLinkCode code, const QString& searchUrl, const FetchResult& result)
{
    TSearchObj record;
    record.SearchUrl = searchUrl;
    record.eMuleAddr = result.Link;
    TThreadMessageData data;
    data.ResultData = FetchResultText(result.Status);
    data.ResultObject = &record;
    SendMessage(window, UM_GETSINGLEDETAIL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&data));
}

} // namespace

QByteArray FetchResultText(TFetchResult result)
{
    switch (result) {
    case TFetchResult::Fetched:
        return QByteArrayLiteral("OK");
    case TFetchResult::PageFailed:
        return QByteArrayLiteral("E");
    case TFetchResult::NoLink:
        return QByteArrayLiteral("L");
    }
    return QByteArray();
}

std::optional<TFetchResult> ReadFetchResult(const QByteArray& text)
{
    // Compares against FetchResultText itself, so a text changed there is still read back here;
    // "ok" gives Fetched.
    for (TFetchResult result : {TFetchResult::Fetched, TFetchResult::PageFailed, TFetchResult::NoLink}) {
        if (text.compare(FetchResultText(result), Qt::CaseInsensitive) == 0)
            return result;
    }
    return std::nullopt;
}

TLMBDetailLinkThread::TLMBDetailLinkThread(Kind kind, std::vector<TDetailLinkRequest> requests, const QString& siteRoot)
    : FKind(kind), FRequests(std::move(requests)), FSiteRoot(siteRoot)
{
}

TLMBDetailLinkThread::~TLMBDetailLinkThread() = default;

bool TLMBDetailLinkThread::Cancelled() const
{
    return (FCancel && *FCancel) || !IsWindowHandle(FMainHandle);
}

void TLMBDetailLinkThread::Execute()
{
    const TDetailLinkCode code = FKind == Kind::Single ? TDetailLinkCode::Single : TDetailLinkCode::Batch;
    try {
        THttpCli client;
        for (const TDetailLinkRequest& request : FRequests) {
            if (Cancelled())
                break;
            Report(FMainHandle, code, request.SearchUrl, FetchLink(client, request, FSiteRoot));
        }
    } catch (const std::exception& error) {
        // Only the client's own set-up can fail here; the window still learns that the batch ended.
        WriteLogLine(ErrorLogName, ToAnsi(QString::fromUtf8(error.what())), true);
    }
    // Sent after a cancelled batch too; a single fetch cancelled before it starts sends nothing at
    // all.
    if (FKind == Kind::Batch)
        Report(FMainHandle, TDetailLinkCode::BatchDone, QString(), {TFetchResult::Fetched, QString()});
}
