#include "PgStore.h"

#include "Accounts.h"
#include "PgCatalogue.h"

#include <optional>

namespace {

// Version 3 added the catalogue's generation (see kGenerationSchema).
constexpr int kSchemaVersion = 3;
// Imports take this advisory lock, so that two of them never hand out the same ranks and ids.
constexpr const char* kImportLock = "7251016";

// The tables of the SQLite database (DataFolder.cpp), in PostgreSQL's types.
const char* const kSchema[] = {
    "CREATE TABLE resources("
    " rank bigint PRIMARY KEY,"
    " id bigint NOT NULL UNIQUE,"
    " name text NOT NULL,"
    " size bigint NOT NULL CHECK(size >= 0),"
    " hash text NOT NULL,"
    " ed2k text NOT NULL,"
    " kind text NOT NULL CHECK(kind IN ('video', 'music', 'other')))",
    "CREATE INDEX resources_by_file ON resources(hash, size)",
    "CREATE TABLE index_terms("
    " kind smallint NOT NULL,"
    " term text NOT NULL,"
    " id bigint PRIMARY KEY,"
    " count bigint NOT NULL)",
    // By the term's digest: a word of 1024 characters is too long for a B-tree entry. Terms are
    // added under the import lock, which keeps them unique.
    "CREATE INDEX index_terms_by_digest ON index_terms(md5(term))",
    "CREATE TABLE index_chunks(key bigint PRIMARY KEY, members bytea NOT NULL)",
    // Chunks are stored as they are: a bitmap does not shrink enough to be worth unpacking.
    "ALTER TABLE index_chunks ALTER COLUMN members SET STORAGE EXTERNAL",
    "CREATE TABLE accounts(name text PRIMARY KEY, password_hash text NOT NULL)",
    "CREATE TABLE statistics("
    " app_name text NOT NULL,"
    " tongji_type text NOT NULL,"
    " count bigint NOT NULL,"
    " PRIMARY KEY(app_name, tongji_type))",
    "CREATE TABLE standin_schema(version integer NOT NULL)",
};

// The catalogue's generation, one row, which every import that writes raises in its own
// transaction: the terms' numbers and counts stay the same while it does, so a server keeps the
// terms it has looked up under it (PgCaches.h).
const char* const kGenerationSchema[] = {
    "CREATE TABLE catalogue_generation(generation bigint NOT NULL)",
    "INSERT INTO catalogue_generation(generation) VALUES(1)",
};

class PgImport : public CatalogueImport {
public:
    explicit PgImport(PgConnection& connection) : connection_(connection), transaction_(connection), sink_(connection)
    {
        connection_.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kImportLock});
        // Every statement of an import looks rows up by an index. The planner's statistics are of
        // the catalogue before the import, which may have held next to nothing: it would read
        // the whole table for each batch of links once it has grown.
        connection_.Exec("SET LOCAL enable_seqscan = off");
        writer_.emplace(sink_);
    }

    std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex,
                     const std::string& link) override
    {
        return writer_->Add(name, size, hashHex, link);
    }

    bool Holds(const std::string& hashHex, std::int64_t size) override { return writer_->Holds(hashHex, size); }

    std::vector<bool> HoldsEach(const std::vector<FileKey>& files) override
    {
        std::vector<std::pair<std::string, std::int64_t>> keys;
        keys.reserve(files.size());
        for (const FileKey& file : files)
            keys.emplace_back(UpperHex(std::string(file.hashHex)), file.size);
        return sink_.HoldsEach(keys);
    }

    void Commit() override
    {
        writer_->Finish();
        if (sink_.Wrote())
            connection_.Exec("UPDATE catalogue_generation SET generation = generation + 1");
        transaction_.Commit();
        // Fresh statistics, so that the planner weighs the indexes by the catalogue it now holds.
        if (sink_.Wrote())
            connection_.Exec("ANALYZE resources, index_terms, index_chunks");
    }

private:
    PgConnection& connection_;
    PgTransaction transaction_;
    PgCatalogueSink sink_;
    // Made once the lock is held: it reads the last id and ranks.
    std::optional<CatalogueWriter> writer_;
};

} // namespace

PgSession::PgSession(const std::string& url, std::shared_ptr<PgLosses> losses, std::shared_ptr<PgCaches> caches)
    : connection_(url),
      source_(std::make_unique<PgCatalogueSource>(connection_, std::move(caches))),
      catalogue_(*source_),
      losses_(std::move(losses)),
      lossesSeen_(*losses_)
{
}

void PgSession::NoteLoss()
{
    lossesSeen_ = ++*losses_;
}

template <typename Read>
auto PgSession::Reading(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const StoreUnavailable&) {
        NoteLoss();
    }
    // Once more on a new connection: the database may have restarted since the last request.
    try {
        connection_.Connect();
        lossesSeen_ = *losses_;
        return read();
    } catch (const StoreUnavailable&) {
        NoteLoss();
        throw;
    }
}

template <typename Write>
auto PgSession::Writing(Write write) -> decltype(write())
{
    // A write is not repeated: it may have been done before the connection was lost.
    try {
        if (lossesSeen_ != *losses_) {
            lossesSeen_ = *losses_;
            connection_.Connect();
        }
        return write();
    } catch (const StoreUnavailable&) {
        NoteLoss();
        throw;
    }
}

std::vector<Resource> PgSession::Search(const KeywordQuery& query, int limit, std::int64_t offset)
{
    return Reading([&] {
        try {
            return catalogue_.Search(query, limit, offset);
        } catch (const PgCatalogueMoved&) {
            // An import committed while the search used the caches: once more, in a transaction
            // from the start, which cannot happen again.
            return catalogue_.Search(query, limit, offset);
        }
    });
}

std::optional<Resource> PgSession::Find(std::int64_t id)
{
    return Reading([&] { return catalogue_.Find(id); });
}

std::optional<std::string> PgSession::StoredHash(const QString& name)
{
    return Reading([&]() -> std::optional<std::string> {
        const PgResult row =
            connection_.Exec("SELECT password_hash FROM accounts WHERE name = $1", {name.toStdString()});
        if (row.Rows() == 0)
            return std::nullopt;
        return row.Text(0, 0);
    });
}

bool PgSession::SetPassword(const QString& name, const QString& password)
{
    if (name.isEmpty() || password.isEmpty())
        throw std::invalid_argument("an account needs a name and a password");
    const std::string hash = Accounts::Hash(password);
    return Writing([&] {
        // xmax is 0 in a row that the statement inserted, not updated.
        const PgResult row = connection_.Exec(
            "INSERT INTO accounts(name, password_hash) VALUES($1, $2) "
            "ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash RETURNING xmax = 0",
            {name.toStdString(), hash});
        return row.Text(0, 0) == "t";
    });
}

std::int64_t PgSession::CountStatistic(const QString& appName, const QString& type)
{
    return Writing([&] {
        return connection_
            .Exec("INSERT INTO statistics(app_name, tongji_type, count) VALUES($1, $2, 1) "
                  "ON CONFLICT(app_name, tongji_type) DO UPDATE SET count = statistics.count + 1 RETURNING count",
                  {appName.toStdString(), type.toStdString()})
            .Int64(0, 0);
    });
}

PgStore::PgStore(std::string url) : url_(std::move(url))
{
}

std::unique_ptr<StoreSession> PgStore::Connect()
{
    return std::make_unique<PgSession>(url_, losses_, caches_);
}

std::unique_ptr<CatalogueImport> PgStore::BeginImport()
{
    if (!importConnection_)
        importConnection_ = std::make_unique<PgConnection>(url_);
    return std::make_unique<PgImport>(*importConnection_);
}

void PgStore::KeepRows(size_t bytes)
{
    caches_ = std::make_shared<PgCaches>(bytes);
}

void PgStore::LayOutInRankOrder()
{
    PgConnection connection(url_);
    connection.Exec("CLUSTER resources USING resources_pkey");
    connection.Exec("CLUSTER index_chunks USING index_chunks_pkey");
    connection.Exec("ANALYZE resources, index_terms, index_chunks");
}

void PgStore::CreateSchema(const std::string& url)
{
    PgConnection connection(url);
    PgTransaction transaction(connection);
    if (!connection.Exec("SELECT to_regclass('standin_schema')").IsNull(0, 0)
        || !connection.Exec("SELECT to_regclass('resources')").IsNull(0, 0))
        throw PgError("the database " + PgUrlForMessages(url)
                      + " already holds a catalogue; choose a new database or drop its tables first");
    for (const char* statement : kSchema)
        connection.Exec(statement);
    for (const char* statement : kGenerationSchema)
        connection.Exec(statement);
    connection.Exec("INSERT INTO standin_schema(version) VALUES($1::integer)", {std::to_string(kSchemaVersion)});
    transaction.Commit();
}

namespace {

std::optional<std::int64_t> SchemaVersion(PgConnection& connection)
{
    const PgResult version = connection.Exec("SELECT max(version) FROM standin_schema");
    if (version.IsNull(0, 0))
        return std::nullopt;
    return version.Int64(0, 0);
}

// Version 2 had no generation; its tables stay as they are. The import lock waits for an import
// under way (a server of version 2 raises no generation), and servers of version 2 refuse the
// database from now on. Returns whether this call upgraded it (another process may have).
bool UpgradeFromVersion2(PgConnection& connection)
{
    PgTransaction transaction(connection);
    connection.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kImportLock});
    connection.Exec("LOCK TABLE standin_schema IN EXCLUSIVE MODE");
    if (SchemaVersion(connection) != 2)
        return false;
    for (const char* statement : kGenerationSchema)
        connection.Exec(statement);
    connection.Exec("UPDATE standin_schema SET version = $1::integer", {std::to_string(kSchemaVersion)});
    transaction.Commit();
    return true;
}

} // namespace

void PgStore::CheckSchema(const std::string& url, const std::function<void(const std::string&)>& note)
{
    PgConnection connection(url);
    if (connection.Exec("SELECT current_setting('server_encoding')").Text(0, 0) != "UTF8")
        throw PgError("the database " + PgUrlForMessages(url)
                      + " does not store UTF-8 text (create it with ENCODING 'UTF8')");
    if (connection.Exec("SELECT to_regclass('standin_schema')").IsNull(0, 0))
        throw PgError("the database " + PgUrlForMessages(url) + " holds no catalogue; run init first");
    std::optional<std::int64_t> version = SchemaVersion(connection);
    if (version == 2) {
        bool upgraded = false;
        try {
            upgraded = UpgradeFromVersion2(connection);
        } catch (const PgError& e) {
            // Most likely a role that may not create tables: the owner's once is enough.
            throw PgError("the database " + PgUrlForMessages(url)
                          + " is of the previous version and could not be upgraded (" + e.what()
                          + "); open it once as a role that may create tables in it");
        }
        if (upgraded && note)
            note("Upgraded the tables of " + PgUrlForMessages(url) + " to this version (nothing else changed).");
        version = SchemaVersion(connection);
    }
    if (version != kSchemaVersion)
        throw PgError("the database " + PgUrlForMessages(url) + " is not a stand-in database of this version");
}
