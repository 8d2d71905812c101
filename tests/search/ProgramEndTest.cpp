// Program end while search passes wait on a silent site: every transfer is aborted and every
// worker has ended when StopAllWorkers returns, long before the clients' 30-second inactivity
// limit would have ended them, and no request gets through afterwards.
#include "SearchPassFixture.h"
#include "support/RawHttpServer.h"
#include "support/TestHelpers.h"

#include "net/HttpCli.h"
#include "platform/CodePage.h"
#include "platform/TThread.h"
#include "search/RSearchThread.h"
#include "search/StopWorkers.h"
#include "settings/UnitGlobalVars.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <iostream>

namespace {

template <class SearchThread>
void Start(HWND window)
{
    auto* thread = new SearchThread;
    thread->SetKeyWords(ToAnsi(QStringLiteral("abc")));
    thread->SetMainHandle(window);
    thread->Start();
}

} // namespace

using ProgramEnd = SearchPassFixture;

TEST_F(ProgramEnd, PassesWaitingOnASilentSiteEndAtOnce)
{
    const auto allowAgain = qScopeGuard([] { THttpCli::AllowRequests(); });
    THttpCli::DefaultInactivityTimeoutSec = 30; // the program's limit
    std::atomic<int> waiting{0};
    RawHttpServer silent([&waiting](const RawHttpRequest&, RawHttpConnection& c) {
        ++waiting;
        c.WaitForPeerClose(120000);
    });
    StatisticsUrl = silent.Url(QStringLiteral("/Tongji"));
    SearchApiUrl = silent.Url(QStringLiteral("/QuillfenSearch"));
    SiteRootUrl = silent.Url(QString());
    SiteSearchUrl = SiteRootUrl + QStringLiteral("/s.php?w=");

    // A first pass (waiting on its statistics ping) and a next-pages pass (waiting on its first
    // page), both reporting to a window.
    auto window = std::make_unique<ThreadOverRecorder>();
    SearchTotalCount = 250;
    SearchMaxPage = 25;
    SearchCurPage = 10;
    SearchPassCount = 1;
    NextPageBusy = true;
    Start<TLMBSearchThread>(window->Handle());
    Start<TLMBExtractPageThread>(window->Handle());
    ASSERT_TRUE(ProcessEventsUntil([&] { return waiting == 2; }));

    // The window goes first, as at program end; then the workers are stopped.
    window.reset();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(StopAllWorkers(std::chrono::seconds(20)));
    const qint64 ms = clock.elapsed();
    std::cout << "[ measured ] the workers ended " << ms << " ms after the stop" << std::endl;
    EXPECT_EQ(TThread::RunningCount(), 0);
    EXPECT_FALSE(NextPageBusy);

    // Later requests fail at once.
    THttpCli client;
    client.URL = silent.Url(QStringLiteral("/late"));
    try {
        client.Get();
        ADD_FAILURE() << "a request after the stop went through";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Reason, THttpCli::AbortReason);
    }
    EXPECT_EQ(silent.Requests().size(), 2u);
}
