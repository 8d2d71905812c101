#include "SqliteStore.h"

namespace {

class SqliteImport : public CatalogueImport {
public:
    explicit SqliteImport(SqliteDb& db) : transaction_(db), writer_(db) { }
    std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex,
                     const std::string& link) override
    {
        return writer_.Add(name, size, hashHex, link);
    }
    bool Holds(const std::string& hashHex, std::int64_t size) override { return writer_.Holds(hashHex, size); }
    void Commit() override
    {
        // Finish comes before the commit, so that whatever the writer still holds back lands in
        // the same transaction.
        writer_.Finish();
        transaction_.Commit();
    }

private:
    // Declared before writer_, so it is constructed first and destroyed last: the writer lives
    // wholly inside the transaction.
    SqliteTransaction transaction_;
    CatalogueWriter writer_;
};

} // namespace

SqliteSession::SqliteSession(std::unique_ptr<SqliteDb> db, std::shared_ptr<SqliteCaches> caches)
    : db_(std::move(db)), source_(*db_, std::move(caches)), catalogue_(source_), accounts_(*db_), statistics_(*db_)
{
}

std::vector<Resource> SqliteSession::Search(const KeywordQuery& query, int limit, std::int64_t offset)
{
    return catalogue_.Search(query, limit, offset);
}

std::optional<Resource> SqliteSession::Find(std::int64_t id)
{
    return catalogue_.Find(id);
}

std::optional<std::string> SqliteSession::StoredHash(const QString& name)
{
    return accounts_.StoredHash(name);
}

bool SqliteSession::SetPassword(const QString& name, const QString& password)
{
    return accounts_.SetPassword(name, password);
}

std::int64_t SqliteSession::CountStatistic(const QString& appName, const QString& type)
{
    return statistics_.Count(appName, type);
}

SqliteStore::SqliteStore(DataFolder folder, std::unique_ptr<SqliteDb> db)
    : folder_(std::move(folder)), db_(std::move(db))
{
    SetImportSettings();
}

void SqliteStore::SetImportSettings()
{
    // Imports commit the resources and then their index, in this order also on the disk.
    SyncCommitsInOrder(*db_);
    // Large page caches for imports, which touch the index all over.
    db_->Exec("PRAGMA main.cache_size = -262144; PRAGMA idx.cache_size = -262144;");
}

void SqliteStore::LayOutInRankOrder()
{
    db_ = LayOutDataFolder(std::move(db_), folder_);
    SetImportSettings();
}

std::unique_ptr<StoreSession> SqliteStore::Connect()
{
    return std::make_unique<SqliteSession>(OpenDataFolder(folder_), caches_);
}

void SqliteStore::KeepRows(size_t bytes)
{
    caches_ = std::make_shared<SqliteCaches>(bytes);
}

std::unique_ptr<CatalogueImport> SqliteStore::BeginImport()
{
    return std::make_unique<SqliteImport>(*db_);
}
