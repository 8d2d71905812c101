#pragma once
// Worker thread base: created suspended, given its inputs, started with Start(), and freed by
// itself when Execute returns (FreeOnTerminate). Nothing waits for it.
#include <atomic>
#include <chrono>

class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on a new thread. Call once, after set-up; the object must be on the heap
    // when FreeOnTerminate is true.
    void Start();

    bool FreeOnTerminate = true;

    // Number of started threads whose run has not finished yet; lets tests and program end wait.
    static int RunningCount();
    // Waits until no thread runs or the timeout passes; true when none runs.
    static bool WaitForAll(std::chrono::milliseconds timeout);

protected:
    virtual void Execute() = 0;

private:
    void Run();
    bool started_ = false;
};
