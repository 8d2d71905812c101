#include "platform/UserMessages.h"
#include "search/DetailLinkThread.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "search/DetailPage.h"
#include "settings/UnitTypeDefs.h"
#include "util/ErrorLog.h"

namespace {

struct FetchResult {
    QByteArray Status;
    QString Link;
};

FetchResult FetchLink(THttpCli& client, const TDetailLinkRequest& request, const QString& siteRoot)
{
    const QString url = DetailPageUrl(request.SearchUrl, siteRoot);
    if (url.isEmpty())
        return {"E", QString()};
    try {
        const QString html = HttpGetText(client, url, request.Referer, AnswerDecoding::Utf8);
        const QString link = FindEd2kLink(html);
        return {link.isEmpty() ? QByteArray("L") : QByteArray("OK"), link};
    } catch (const std::exception& error) {
        WriteLogLine(ErrorLogName, ToAnsi(url + QStringLiteral(": ") + QString::fromUtf8(error.what())), true);
    } catch (...) {
        WriteLogLine(ErrorLogName, ToAnsi(url + QStringLiteral(": unknown error")), true);
    }
    return {"E", QString()};
}

void Report(HWND window, WPARAM code, const QString& searchUrl, const FetchResult& result)
{
    TSearchObj record;
    record.SearchUrl = searchUrl;
    record.eMuleAddr = result.Link;
    TThreadMessageData data;
    data.ResultData = result.Status;
    data.ResultObject = &record;
    SendMessage(window, UM_GETSINGLEDETAIL, code, reinterpret_cast<LPARAM>(&data));
}

} // namespace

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
    const WPARAM code = FKind == Kind::Single ? 1 : 2;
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
    if (FKind == Kind::Batch)
        Report(FMainHandle, 3, QString(), {"OK", QString()});
}
