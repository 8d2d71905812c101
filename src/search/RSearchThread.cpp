#include "search/RSearchThread.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "platform/UserMessages.h"
#include "search/ResultPage.h"
#include "search/SearchApiAnswer.h"
#include "search/SearchBatch.h"
#include "settings/UnitGlobalVars.h"
#include "util/ErrorLog.h"
#include "util/Obscure.h"

#include <memory>

namespace {

void SendThreadOver(HWND window, TSearchPassCode code, LPARAM value = 0)
{
    SendMessage(window, UM_THREADOVER, static_cast<WPARAM>(code), value);
}

// The window takes the record and the batch list and frees both; the records stay owned by
// SearchResultList.
void SendBatch(HWND window, std::unique_ptr<TSearchObjList> batch)
{
    auto* data = new TThreadMessageData;
    data->ResultObjects = batch.release();
    SendThreadOver(window, TSearchPassCode::Batch, reinterpret_cast<LPARAM>(data));
}

QString ReasonOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The ping counts searches; its answer is not read and its failure never stops the search.
void SendStatisticsPing(THttpCli& client)
{
    try {
        HttpPostForm(client, StatisticsUrl,
                     {QStringLiteral("AppName=") + ObscureText(QStringLiteral("Quillfen")),
                      QStringLiteral("TongjiType=") + ObscureText(QStringLiteral("1"))},
                     true, AnswerDecoding::Ansi);
    } catch (...) {
    }
}

QStringList SearchApiFields(const QString& keyWords)
{
    const QByteArray value = UrlEncodeAnsi(ToAnsi(ObscureText(keyWords)));
    return {QStringLiteral("GetType=") + ObscureText(QStringLiteral("1")),
            QStringLiteral("Value1=") + QString::fromLatin1(value)};
}

// The pages of a next-pages pass: Count pages from First on, and the progress maximum.
struct NextPagesPlan {
    qint64 First = 0;
    qint64 Count = 0;
    qint64 ProgressMax = 0;
};

NextPagesPlan PlanNextPages()
{
    NextPagesPlan plan;
    plan.First = qint64(SearchCurPage) + 1;
    if (qint64(SearchMaxPage) - (qint64(SearchPassCount) + 1) * SearchPerPageCount > 0) {
        plan.Count = SearchPerPageCount;
        plan.ProgressMax = 100;
    } else {
        // The results left after the current page; one page more than the whole pages in it,
        // also when it is an exact multiple (C++ division truncates toward zero as required).
        const qint64 left = qint64(SearchTotalCount) - qint64(SearchCurPage) * SearchPerPageCount;
        plan.Count = left / SearchPerPageCount + 1;
        plan.ProgressMax = left;
    }
    return plan;
}

QString PageUrl(const QByteArray& encodedKeyWords, qint64 page)
{
    return SiteSearchUrl + QString::fromLatin1(encodedKeyWords) + QStringLiteral("&order=0&page=")
           + QString::number(page);
}

} // namespace

bool TSearchPassThread::Stopped() const
{
    return FStop && FStop->Stopped();
}

void TSearchPassThread::ReportFailure(const QString& reason) const
{
    if (!Stopped())
        WriteLogLine(ErrorLogName, ToAnsi(reason), true);
    SendThreadOver(FMainHandle, TSearchPassCode::Failed);
}

void TLMBExtractPageThread::Execute()
{
    ExecuteNewSearchMethod_20120406();
}

void TLMBExtractPageThread::ExecuteNewSearchMethod_20120406()
{
    const QString keyWords = FromAnsi(FKeyWords);
    try {
        THttpCli client;
        client.StopSignal = FStop;
        SendStatisticsPing(client);
        const QString answerText =
            HttpPostForm(client, SearchApiUrl, SearchApiFields(keyWords), false, AnswerDecoding::Utf8);
        TSearchApiAnswer answer = ReadSearchApiAnswer(answerText, keyWords);
        if (answer.DroppedRecords > 0)
            WriteLogLine(ErrorLogName,
                         ToAnsi(QStringLiteral("the search answer holds %1 results; the %2 beyond %3 are dropped")
                                    .arg(answer.Records.size() + answer.DroppedRecords)
                                    .arg(answer.DroppedRecords)
                                    .arg(kMaxSearchAnswerRecords)),
                         true);
        if (!answer.IsArray || answer.Records.empty()) {
            SendThreadOver(FMainHandle, TSearchPassCode::NothingFound);
            return;
        }
        SearchTotalCount = static_cast<qint32>(answer.Records.size());
        SearchMaxPage = SearchTotalCount / SearchPerPageCount + (SearchTotalCount % SearchPerPageCount ? 1 : 0);
        SendThreadOver(FMainHandle, TSearchPassCode::ProgressStart, SearchMaxPage > 10 ? 100 : SearchTotalCount);
        SendBatch(FMainHandle, PublishRecords(answer.Records));
    } catch (const std::exception& error) {
        ReportFailure(ReasonOf(error));
    } catch (...) {
        ReportFailure(QStringLiteral("Unknown error in the search"));
    }
}

void TLMBSearchThread::Execute()
{
    const QString keyWords = FromAnsi(FKeyWords);
    try {
        THttpCli client;
        client.StopSignal = FStop;
        const NextPagesPlan plan = PlanNextPages();
        SendThreadOver(FMainHandle, TSearchPassCode::ProgressStart, static_cast<LPARAM>(plan.ProgressMax));
        const QByteArray encodedKeyWords = UrlEncodeAnsi(keyWords.toUtf8());
        const QString referer = SiteRootUrl + QLatin1Char('/');
        for (qint64 page = plan.First; page < plan.First + plan.Count; ++page) {
            SearchCurPage = static_cast<qint32>(page);
            const QString url = PageUrl(encodedKeyWords, page);
            const QString html = HttpGetText(client, url, referer, AnswerDecoding::Utf8);
            SendBatch(FMainHandle, std::unique_ptr<TSearchObjList>(ReadResultPage(html, url, keyWords)));
        }
        ++SearchPassCount;
        SendThreadOver(FMainHandle, TSearchPassCode::PagesDone);
    } catch (const std::exception& error) {
        ReportFailure(ReasonOf(error));
    } catch (...) {
        ReportFailure(QStringLiteral("Unknown error in the next-pages search"));
    }
    // The window may offer further pages again, whichever way the pass ended.
    NextPageBusy = false;
}
