#pragma once
// The catalogue store in a PostgreSQL database, which several servers can share: they keep no
// state of their own, so a load balancer can spread clients over them.
//
// The tables are those of the SQLite database (resources in rank order, the index of terms and
// chunks), and the search is the same (Catalogue.h), read through PgCatalogue.h.
#include "CatalogueStore.h"
#include "PgCaches.h"
#include "PgConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Counts the connections of one server found lost: when one is, the database has gone away or
// restarted, and every other connection of the pool is made anew before its next use (so that
// no write fails on a connection that the database closed while it was idle).
using PgLosses = std::atomic<std::uint64_t>;

class PgSession : public StoreSession {
public:
    PgSession(const std::string& url, std::shared_ptr<PgLosses> losses, std::shared_ptr<PgCaches> caches);
    std::vector<Resource> Search(const KeywordQuery& query, int limit, std::int64_t offset) override;
    std::optional<Resource> Find(std::int64_t id) override;
    std::optional<std::string> StoredHash(const QString& name) override;
    bool SetPassword(const QString& name, const QString& password) override;
    std::int64_t CountStatistic(const QString& appName, const QString& type) override;

private:
    // Runs a read; when the connection turns out to be lost (the database restarted since the
    // last request), once more on a new one.
    template <typename Read>
    auto Reading(Read read) -> decltype(read());
    // Runs a write, first on a new connection when another was found lost since this one was made.
    template <typename Write>
    auto Writing(Write write) -> decltype(write());
    void NoteLoss();
    PgConnection connection_;
    std::unique_ptr<CatalogueSource> source_;
    CatalogueReader catalogue_;
    std::shared_ptr<PgLosses> losses_;
    std::uint64_t lossesSeen_ = 0;
};

class PgStore : public CatalogueStore {
public:
    explicit PgStore(std::string url);
    std::unique_ptr<StoreSession> Connect() override;
    std::unique_ptr<CatalogueImport> BeginImport() override;
    void LayOutInRankOrder() override;
    void KeepRows(size_t bytes) override;

    // Creates the tables and indexes in an empty database; refuses one that holds them already.
    static void CreateSchema(const std::string& url);
    // Fails with a clear message unless the database holds this version's tables; upgrades those
    // of the version before, telling `note` so.
    static void CheckSchema(const std::string& url, const std::function<void(const std::string&)>& note = {});

private:
    std::string url_;
    std::shared_ptr<PgLosses> losses_ = std::make_shared<PgLosses>(0);
    std::shared_ptr<PgCaches> caches_ = std::make_shared<PgCaches>(kDefaultRowCacheBytes);
    std::unique_ptr<PgConnection> importConnection_;
};
