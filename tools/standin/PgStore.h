#pragma once
// The catalogue store in a PostgreSQL database, which several servers can share: they keep no
// state of their own, so a load balancer can spread clients over them.
//
// resources holds the rank order of Catalogue.h as a column. A name's case-folded text is
// indexed by trigrams (pg_trgm) for keywords of three or more characters; its one- and
// two-character grams (NameTerms.h) and its words are arrays with GIN indexes, for short
// keywords (a single Chinese character) and for whole-word matches.
#include "CatalogueStore.h"
#include "PgConnection.h"

class PgSession : public StoreSession {
public:
    explicit PgSession(const std::string& url);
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
    PgConnection connection_;
};

class PgStore : public CatalogueStore {
public:
    explicit PgStore(std::string url);
    std::unique_ptr<StoreSession> Connect() override;
    std::unique_ptr<CatalogueImport> BeginImport() override;

    // Creates the tables and indexes in an empty database; refuses one that holds them already.
    static void CreateSchema(const std::string& url);
    // Fails with a clear message unless the database holds this version's tables.
    static void CheckSchema(const std::string& url);

private:
    std::string url_;
    std::unique_ptr<PgConnection> importConnection_;
};
