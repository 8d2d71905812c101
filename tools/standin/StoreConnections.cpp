/*
 * Lends out sessions: Take removes one from idle_ or waits, and the lease's destructor puts it
 * back through Return.
 */
#include "StoreConnections.h"

// A count of 0 would leave Take waiting for ever.
StoreConnections::StoreConnections(CatalogueStore& store, int count)
{
    for (int i = 0; i < count; ++i)
        idle_.push_back(store.Connect());
}

StoreConnections::Lease StoreConnections::Take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty(); });
    std::unique_ptr<StoreSession> connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(connection));
}

void StoreConnections::Return(std::unique_ptr<StoreSession> connection)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    // Each return frees one session, so one waiter is enough.
    returned_.notify_one();
}
