#include "platform/WindowMessages.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One send from another thread, waiting for its result.
struct PendingSend {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    LRESULT result = 0;

    void Finish(LRESULT value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = value;
        done = true;
        finished.notify_all();
    }
};

// Lives in the window's thread as a child of the window. Sends from other threads queue here and
// a bare wake-up call makes the window thread drain the queue, so that every hand-over between
// the threads goes through our own lock.
class MessagePump : public QObject {
    Q_OBJECT
public:
    MessagePump(QObject* window, MessageHandler handler) : QObject(window), handler_(std::move(handler)) { }
    // The pump goes with its window (or with an explicit unregistering); the handle goes with it.
    ~MessagePump() override;

    HWND handle = 0;

    // False when the window is already closing.
    bool Enqueue(const std::shared_ptr<PendingSend>& send)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        queue_.push_back(send);
        return true;
    }

    LRESULT Call(UINT msg, WPARAM wParam, LPARAM lParam) { return handler_(msg, wParam, lParam); }

    // Ends every waiting send with 0; later sends are refused.
    void Close()
    {
        std::deque<std::shared_ptr<PendingSend>> left;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            left.swap(queue_);
        }
        for (auto& send : left)
            send->Finish(0);
    }

public slots:
    void Drain()
    {
        for (;;) {
            std::shared_ptr<PendingSend> send;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (closed_ || queue_.empty())
                    return;
                send = queue_.front();
                queue_.pop_front();
            }
            LRESULT result = 0;
            try {
                result = handler_(send->msg, send->wParam, send->lParam);
            } catch (...) {
                // A handler's failure must not leave its sender waiting for ever.
            }
            send->Finish(result);
        }
    }

private:
    MessageHandler handler_;
    std::mutex mutex_;
    bool closed_ = false;
    std::deque<std::shared_ptr<PendingSend>> queue_;
};

std::mutex gLock;
std::map<HWND, MessagePump*> gWindows;
HWND gNextHandle = 1;

MessagePump::~MessagePump()
{
    UnregisterWindowHandle(handle);
}

} // namespace

HWND RegisterWindowHandle(QObject* window, MessageHandler handler)
{
    auto* pump = new MessagePump(window, std::move(handler));
    HWND handle;
    {
        std::lock_guard<std::mutex> lock(gLock);
        handle = gNextHandle++;
        pump->handle = handle;
        gWindows[handle] = pump;
    }
    return handle;
}

void UnregisterWindowHandle(HWND handle)
{
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gWindows.find(handle);
    if (it == gWindows.end())
        return;
    // Closed under the registry lock, so no sender can queue on it afterwards.
    it->second->Close();
    gWindows.erase(it);
}

bool IsWindowHandle(HWND handle)
{
    std::lock_guard<std::mutex> lock(gLock);
    return gWindows.count(handle) != 0;
}

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessagePump* pump = nullptr;
    auto send = std::make_shared<PendingSend>();
    send->msg = msg;
    send->wParam = wParam;
    send->lParam = lParam;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gWindows.find(handle);
        if (it == gWindows.end())
            return 0;
        pump = it->second;
        if (pump->thread() == QThread::currentThread()) {
            // On the window's own thread the handler runs at once, as a direct call.
            // The registry lock is not held while it runs (the handler may send too).
        } else {
            if (!pump->Enqueue(send))
                return 0;
            // Still under the registry lock: the pump cannot be destroyed before the wake-up is
            // queued; a wake-up for a pump destroyed later is dropped by Qt, and Close() has
            // then finished this send.
            QMetaObject::invokeMethod(pump, "Drain", Qt::QueuedConnection);
            pump = nullptr;
        }
    }
    if (pump)
        return pump->Call(msg, wParam, lParam);
    std::unique_lock<std::mutex> lock(send->mutex);
    send->finished.wait(lock, [&] { return send->done; });
    return send->result;
}

#include "WindowMessages.moc"
