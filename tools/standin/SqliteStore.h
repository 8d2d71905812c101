#pragma once
// The catalogue store in one SQLite database (DataFolder.h).
#include "Accounts.h"
#include "CatalogueStore.h"
#include "Sqlite.h"
#include "SqliteCatalogue.h"
#include "Statistics.h"

class SqliteSession : public StoreSession {
public:
    // caches: the rows and index chunks that the store's sessions keep (SqliteCatalogue.h), or none.
    SqliteSession(std::unique_ptr<SqliteDb> db, std::shared_ptr<SqliteCaches> caches);
    std::vector<Resource> Search(const KeywordQuery& query, int limit, std::int64_t offset) override;
    std::optional<Resource> Find(std::int64_t id) override;
    std::optional<std::string> StoredHash(const QString& name) override;
    bool SetPassword(const QString& name, const QString& password) override;
    std::int64_t CountStatistic(const QString& appName, const QString& type) override;

private:
    std::unique_ptr<SqliteDb> db_;
    SqliteCatalogueSource source_;
    CatalogueReader catalogue_;
    Accounts accounts_;
    Statistics statistics_;
};

class SqliteStore : public CatalogueStore {
public:
    // db: the open database, used for imports; sessions open their own connections.
    SqliteStore(DataFolder folder, std::unique_ptr<SqliteDb> db);
    std::unique_ptr<StoreSession> Connect() override;
    std::unique_ptr<CatalogueImport> BeginImport() override;
    void LayOutInRankOrder() override;
    void KeepRows(size_t bytes) override;

private:
    void SetImportSettings();
    DataFolder folder_;
    std::unique_ptr<SqliteDb> db_;
    std::shared_ptr<SqliteCaches> caches_ = std::make_shared<SqliteCaches>(kDefaultRowCacheBytes);
};
