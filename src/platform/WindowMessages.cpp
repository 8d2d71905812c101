#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Registration {
    QPointer<QObject> window;
    MessageHandler handler;
    // Set when the handle is released, so a send already queued does not run the handler.
    std::shared_ptr<std::atomic<bool>> alive;
};

std::mutex gLock;
std::map<HWND, Registration> gWindows;
HWND gNextHandle = 1;

} // namespace

HWND RegisterWindowHandle(QObject* window, MessageHandler handler)
{
    HWND handle;
    {
        std::lock_guard<std::mutex> lock(gLock);
        handle = gNextHandle++;
        gWindows[handle] = Registration{window, std::move(handler), std::make_shared<std::atomic<bool>>(true)};
    }
    QObject::connect(window, &QObject::destroyed, [handle] { UnregisterWindowHandle(handle); });
    return handle;
}

void UnregisterWindowHandle(HWND handle)
{
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gWindows.find(handle);
    if (it == gWindows.end())
        return;
    *it->second.alive = false;
    gWindows.erase(it);
}

bool IsWindowHandle(HWND handle)
{
    std::lock_guard<std::mutex> lock(gLock);
    return gWindows.count(handle) != 0;
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Registration reg;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gWindows.find(handle);
        if (it == gWindows.end())
            return 0;
        reg = it->second;
    }
    QObject* window = reg.window.data();
    if (!window)
        return 0;
    if (window->thread() == QThread::currentThread())
        return reg.handler(msg, wParam, lParam);

    // The queued call is dropped (and this send released) when the window is destroyed first.
    LRESULT result = 0;
    auto alive = reg.alive;
    auto handler = reg.handler;
    const bool delivered = QMetaObject::invokeMethod(
        window,
        [&result, alive, handler, msg, wParam, lParam] {
            if (*alive)
                result = handler(msg, wParam, lParam);
        },
        Qt::BlockingQueuedConnection);
    return delivered ? result : 0;
}
