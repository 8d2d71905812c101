/*
 * Checks that workers run only once started and free themselves, that messages sent across threads
 * are handled on the window's own thread, and that a locked list keeps what many threads add.
 * FunctionThread turns a lambda into a worker; as it frees itself, the tests wait with
 * TThread::WaitForAll instead of joining it, before the locals that the lambda refers to go away.
 * Where a send needs the handler to run, the test's thread must process events meanwhile, or the
 * message would not be handled.
 */
#include "platform/TThread.h"
#include "platform/TThreadList.h"
#include "platform/WindowMessages.h"
#include "support/TestHelpers.h"

#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A worker that runs a function once.
class FunctionThread : public TThread {
public:
    FunctionThread(std::function<void()> body, std::atomic<int>* destroyed)
        : body_(std::move(body)), destroyed_(destroyed)
    {
    }
    ~FunctionThread() override
    {
        // The counter may be null for tests that do not need it. It is atomic because the
        // destructor may run on another thread than the test's.
        if (destroyed_)
            ++*destroyed_;
    }

protected:
    void Execute() override { body_(); }

private:
    std::function<void()> body_;
    std::atomic<int>* destroyed_;
};

// Swallows the queued calls that reach the objects it watches, counting them.
class HoldWakeUps : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Calls queued for an object arrive as MetaCall events. Returning true below drops such an
        // event, so the call never runs; other events pass.
        if (event->type() != QEvent::MetaCall)
            return false;
        ++held;
        return true;
    }
    // A plain int will do, since the filter runs on the thread of the watched object, which is the
    // test's own.
    int held = 0;
};

} // namespace

TEST(TThread, RunsOnlyAfterStartAndFreesItself)
{
    std::atomic<bool> ran{false};
    std::atomic<int> destroyed{0};
    auto* thread = new FunctionThread([&] { ran = true; }, &destroyed);
    // Gives a worker that began too early the time to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ran); // created suspended
    thread->Start();
    // The worker has freed itself by now, so the pointer must not be used from here on.
    ASSERT_TRUE(TThread::WaitForAll(60s));
    EXPECT_TRUE(ran);
    EXPECT_EQ(destroyed, 1);
}

TEST(TThread, AnExceptionEndsOnlyTheWorker)
{
    std::atomic<int> destroyed{0};
    (new FunctionThread([] { throw std::runtime_error("boom"); }, &destroyed))->Start();
    // An exception that leaves a thread's function ends the whole program, so getting here shows
    // that it was caught in the worker.
    ASSERT_TRUE(TThread::WaitForAll(60s));
    EXPECT_EQ(destroyed, 1);
}

TEST(WindowMessages, CrossThreadSendBlocksUntilTheHandlerHasRun)
{
    QObject window;
    std::atomic<bool> handlerDone{false};
    Qt::HANDLE handlerThread = nullptr;
    const HWND handle = RegisterWindowHandle(&window, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        handlerThread = QThread::currentThreadId();
        // The delay makes a send that returns too early find handlerDone still false.
        QThread::msleep(100);
        handlerDone = true;
        return msg + w + l;
    });

    std::atomic<bool> sendReturned{false};
    std::atomic<bool> doneWhenReturned{false};
    std::atomic<LRESULT> result{0};
    (new FunctionThread(
         [&] {
             result = SendMessage(handle, 0x401, 2, 40);
             // Read straight after the send and before sendReturned is set, so the value is ready
             // once the waiting thread sees that flag.
             doneWhenReturned = handlerDone.load();
             sendReturned = true;
         },
         nullptr))
        ->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return sendReturned.load(); }));
    EXPECT_TRUE(doneWhenReturned);
    EXPECT_EQ(result, 0x401 + 2 + 40);
    EXPECT_EQ(handlerThread, QThread::currentThreadId()); // ran on the window's thread
    // Lets the worker end before the atomics it holds by reference go out of scope.
    TThread::WaitForAll(60s);
}

TEST(WindowMessages, SendOnTheWindowThreadCallsTheHandlerDirectly)
{
    QObject window;
    int calls = 0;
    const HWND handle = RegisterWindowHandle(&window, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    // No events are processed in this test, so the handler can only have been called from within
    // SendMessage.
    EXPECT_EQ(SendMessage(handle, 1, 0, 0), 1);
    EXPECT_EQ(calls, 1);
}

TEST(WindowMessages, SendToAClosedWindowReturnsZeroAtOnce)
{
    HWND handle = 0;
    {
        QObject window;
        handle = RegisterWindowHandle(&window, [](UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
        EXPECT_TRUE(IsWindowHandle(handle));
    }
    // Destroying the window is enough to retire its handle; nothing here unregisters it.
    EXPECT_FALSE(IsWindowHandle(handle));
    // From a worker: no event loop runs here, so a send that waited would never return.
    std::atomic<LRESULT> result{-1};
    (new FunctionThread([&] { result = SendMessage(handle, 1, 0, 0); }, nullptr))->Start();
    ASSERT_TRUE(TThread::WaitForAll(60s));
    // The start value of -1 tells a returned 0 from a send that stored nothing.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SendMessage(0xFFFFFF, 1, 0, 0), 0);
}

TEST(WindowMessages, SendWaitingWhileTheWindowGoesAwayReturnsZero)
{
    auto window = std::make_unique<QObject>();
    std::atomic<bool> handlerRan{false};
    const HWND handle = RegisterWindowHandle(window.get(), [&](UINT, WPARAM, LPARAM) -> LRESULT {
        handlerRan = true;
        return 5;
    });
    // The window thread holds back the wake-up of the window's message pump, as if it had not
    // come to it yet: the send stays queued until the window goes.
    HoldWakeUps hold;
    ASSERT_EQ(window->children().size(), 1);
    // The queued calls go to the window's child, made by the registration, and not to the window
    // itself, so the filter belongs there.
    window->children().first()->installEventFilter(&hold);
    std::atomic<LRESULT> result{-1};
    (new FunctionThread([&] { result = SendMessage(handle, 1, 0, 0); }, nullptr))->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return hold.held > 0; }, 60s)); // the send is queued
    // The worker is still inside SendMessage here. Unless the window's end releases it, the wait
    // below runs out.
    window.reset();
    ASSERT_TRUE(TThread::WaitForAll(60s));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(handlerRan);
}

TEST(TThreadList, LockedInsertionsFromManyThreadsAllArrive)
{
    TThreadList<int> list;
    for (int t = 0; t < 8; ++t)
        (new FunctionThread(
             [&list, t] {
                 // Worker t adds t * 1000 to t * 1000 + 999, so the 8000 values all differ and a
                 // lost insertion shows as a lower count.
                 for (int i = 0; i < 1000; ++i)
                     list.Add(t * 1000 + i);
             },
             nullptr))
            ->Start();
    ASSERT_TRUE(TThread::WaitForAll(60s));
    EXPECT_EQ(list.Count(), 8000u);
    TThreadList<int>::Locked items(list);
    EXPECT_EQ(items->size(), 8000u);
}
