#pragma once
// A fixed set of database connections, one per server worker thread, each with its own
// prepared statements. A request leases one for its whole run.
#include "Accounts.h"
#include "Catalogue.h"
#include "DataFolder.h"
#include "Statistics.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct StoreConnection {
    explicit StoreConnection(const DataFolder& folder);
    std::unique_ptr<SqliteDb> db;
    CatalogueReader catalogue;
    Accounts accounts;
    Statistics statistics;
};

class StoreConnections {
public:
    StoreConnections(const DataFolder& folder, int count);

    class Lease {
    public:
        Lease(StoreConnections& owner, std::unique_ptr<StoreConnection> connection)
            : owner_(owner), connection_(std::move(connection)) {}
        ~Lease() { owner_.Return(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        StoreConnection* operator->() const { return connection_.get(); }

    private:
        StoreConnections& owner_;
        std::unique_ptr<StoreConnection> connection_;
    };

    // Waits while every connection is in use.
    Lease Take();

private:
    void Return(std::unique_ptr<StoreConnection> connection);
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<StoreConnection>> idle_;
};
