/*
 * Keeps one process-wide flag and one replaceable action; the flag is set before the action runs,
 * so the action already sees it.
 */
#include "platform/AppTerminate.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::function<void()>& Action()
{
    // Built on first use, so static initialisers elsewhere may already set it.
    static std::function<void()> action;
    return action;
}

std::atomic<bool> gTerminated{false};

} // namespace

void TerminateApplication()
{
    gTerminated = true;
    if (Action())
        Action()();
    else
        QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return gTerminated;
}

std::function<void()> SetTerminateAction(std::function<void()> action)
{
    std::function<void()> previous = std::move(Action());
    Action() = std::move(action);
    return previous;
}

void ResetApplicationTerminated()
{
    gTerminated = false;
}
