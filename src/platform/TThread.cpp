/*
 * Runs each worker on a detached thread and keeps a count of unfinished runs under one lock, which
 * WaitForAll sleeps on.
 */
#include "platform/TThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex gCountLock;
std::condition_variable gCountChanged;
int gRunning = 0;
} // namespace

TThread::TThread() = default;
TThread::~TThread() = default;

void TThread::Start()
{
    if (started_)
        return;
    started_ = true;
    {
        // Counted before the thread exists, so WaitForAll called right after Start cannot miss it.
        std::lock_guard<std::mutex> lock(gCountLock);
        ++gRunning;
    }
    std::thread([this] { Run(); }).detach();
}

void TThread::Run()
{
    try {
        Execute();
    } catch (...) {
        // A worker reports its own failures; anything that still escapes ends only this thread.
    }
    // Deleted before the count falls, so a waiter that sees zero knows the destructor has finished
    // too.
    if (FreeOnTerminate)
        delete this;
    std::lock_guard<std::mutex> lock(gCountLock);
    --gRunning;
    gCountChanged.notify_all();
}

int TThread::RunningCount()
{
    std::lock_guard<std::mutex> lock(gCountLock);
    return gRunning;
}

bool TThread::WaitForAll(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(gCountLock);
    return gCountChanged.wait_for(lock, timeout, [] { return gRunning == 0; });
}
