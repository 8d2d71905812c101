#pragma once
// A fixed set of store connections, one per server worker thread (see CatalogueStore.h). A
// request leases one for its whole run.
#include "CatalogueStore.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class StoreConnections {
public:
    StoreConnections(CatalogueStore& store, int count);

    class Lease {
    public:
        Lease(StoreConnections& owner, std::unique_ptr<StoreSession> connection)
            : owner_(owner), connection_(std::move(connection))
        {
        }
        ~Lease() { owner_.Return(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        StoreSession* operator->() const { return connection_.get(); }

    private:
        StoreConnections& owner_;
        std::unique_ptr<StoreSession> connection_;
    };

    // Waits while every connection is in use.
    Lease Take();

private:
    void Return(std::unique_ptr<StoreSession> connection);
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<StoreSession>> idle_;
};
