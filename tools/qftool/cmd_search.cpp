// The two search passes, run as the main window runs them and printed as the window receives
// them: one line per UM_THREADOVER, then the paging state the pass left behind.
#include "QfCommand.h"

#include "platform/CodePage.h"
#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <nlohmann/json.hpp>

namespace {

QString RecordLine(const TSearchObj& record)
{
    nlohmann::ordered_json line;
    line["KeyWords"] = record.KeyWords.toStdString();
    line["Caption"] = record.Caption.toStdString();
    line["SearchUrl"] = record.SearchUrl.toStdString();
    line["Referer"] = record.Referer.toStdString();
    line["Size"] = record.Size.toStdString();
    line["eMuleAddr"] = record.eMuleAddr.toStdString();
    return QString::fromStdString(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The receiving window: prints each message and frees what a batch hands over (never the
// records, which SearchResultList owns).
LRESULT PrintThreadOver(UINT msg, WPARAM code, LPARAM value)
{
    if (msg != UM_THREADOVER)
        return 0;
    // A line is the code's number, then the batch's size or the progress maximum.
    switch (static_cast<TSearchPassCode>(code)) {
    case TSearchPassCode::Batch: {
        std::unique_ptr<TThreadMessageData> data(reinterpret_cast<TThreadMessageData*>(value));
        std::unique_ptr<TSearchObjList> batch(data->ResultObjects);
        TSearchObjList::Locked records(*batch);
        PrintLine(QStringLiteral("%1 %2").arg(code).arg(records->size()));
        for (const TSearchObj* record : *records)
            PrintLine(RecordLine(*record));
        break;
    }
    case TSearchPassCode::ProgressStart:
        PrintLine(QStringLiteral("%1 %2").arg(code).arg(value));
        break;
    default:
        PrintLine(QString::number(code));
        break;
    }
    return 0;
}

int OsThreadCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A worker counts as ended once its run is over, while its OS thread may still be running its
// thread-local clean-up (the HTTP library's among it). Ending the process then would race with
// that clean-up, so wait (briefly) until the thread has really gone.
void WaitForOsThreads(int count)
{
    QElapsedTimer waited;
    waited.start();
    while (OsThreadCount() > count && waited.elapsed() < 2000)
        QThread::msleep(1);
}

// Starts thread with the window's inputs, runs the event loop until no worker runs any more (its
// messages are synchronous, so all of them have been printed by then), and prints the state.
template <class Thread>
int RunPass(const QfInvocation& call, Thread* thread, const QString& keyWords)
{
    int argc = call.argc;
    QCoreApplication app(argc, call.argv);
    QObject window;
    thread->SetKeyWords(ToAnsi(TrimControls(keyWords).toString())); // trimmed as the window does
    thread->SetMainHandle(RegisterWindowHandle(&window, PrintThreadOver));
    const int threadsBefore = OsThreadCount();
    thread->Start();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [] {
        if (TThread::RunningCount() == 0)
            QCoreApplication::quit();
    });
    poll.start(10);
    app.exec();
    WaitForOsThreads(threadsBefore);

    PrintLine(QStringLiteral("state total=%1 maxpage=%2 curpage=%3 passcount=%4 busy=%5")
                  .arg(SearchTotalCount)
                  .arg(SearchMaxPage)
                  .arg(SearchCurPage)
                  .arg(SearchPassCount)
                  .arg(NextPageBusy ? 1 : 0));
    ClearSearchResultList();
    return 0;
}

int Search(const QfInvocation& call)
{
    const QStringList& args = call.args;
    const QString stats = call.Value(QStringLiteral("stats"));
    const QString api = call.Value(QStringLiteral("api"));
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: qftool search KEYWORDS [--stats URL] [--api URL]"));
    if (!stats.isEmpty())
        StatisticsUrl = stats;
    if (!api.isEmpty())
        SearchApiUrl = api;
    return RunPass(call, new TLMBExtractPageThread, args.first());
}

// The option "--name N" (a 32-bit integer); false when it is missing or not a number.
bool TakeInteger(const QfInvocation& call, const QString& name, qint32& value)
{
    const QString text = call.Value(name);
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

int NextPages(const QfInvocation& call)
{
    const QStringList& args = call.args;
    QString site = call.Value(QStringLiteral("site"));
    qint32 total = 0, maxPage = 0, curPage = 0, passCount = 0;
    if (!TakeInteger(call, QStringLiteral("total"), total) || !TakeInteger(call, QStringLiteral("maxpage"), maxPage)
        || !TakeInteger(call, QStringLiteral("curpage"), curPage)
        || !TakeInteger(call, QStringLiteral("passcount"), passCount) || args.size() != 1)
        return Fail(QStringLiteral(
            "usage: qftool nextpages KEYWORDS --total N --maxpage M --curpage C --passcount P [--site URL]"));
    if (!site.isEmpty()) {
        while (site.endsWith(QLatin1Char('/')))
            site.chop(1);
        SiteRootUrl = site;
        SiteSearchUrl = site + QStringLiteral("/s.php?w=");
    }
    // The paging state an earlier pass left behind, and the flag the window sets before it starts
    // a next-pages pass.
    SearchTotalCount = total;
    SearchMaxPage = maxPage;
    SearchCurPage = curPage;
    SearchPassCount = passCount;
    NextPageBusy = true;
    return RunPass(call, new TLMBSearchThread, args.first());
}

const QfCommandRegistrar r1("search",
                            "search KEYWORDS [--stats URL] [--api URL]   first pass of a search (statistics ping, "
                            "search API), one line per message",
                            Search, {"--stats=", "--api="});
const QfCommandRegistrar r2("nextpages",
                            "nextpages KEYWORDS --total N --maxpage M --curpage C --passcount P [--site URL]   "
                            "next-pages pass over the resource site, one line per message",
                            NextPages, {"--total=", "--maxpage=", "--curpage=", "--passcount=", "--site="});

} // namespace
