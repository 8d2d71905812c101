#include "PgStore.h"

#include "Accounts.h"
#include "PgCatalogueSearch.h"

#include <set>
#include <unordered_map>

namespace {

constexpr int kSchemaVersion = 1;
// Rows sent to the database in one INSERT.
constexpr size_t kInsertBatch = 2000;
// Imports take this advisory lock, so that two of them never hand out the same ranks and ids.
constexpr const char* kImportLock = "7251016";
// Separates the items of one row's array in a batch (names hold no control characters).
constexpr char kItemSeparator = '\x1f';

const char* const kSchema[] = {
    "CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "CREATE TABLE resources("
    " rank bigint PRIMARY KEY,"
    " id bigint NOT NULL UNIQUE,"
    " name text NOT NULL,"
    " folded text NOT NULL,"
    " grams text[] NOT NULL,"
    " words text[] NOT NULL,"
    " size bigint NOT NULL CHECK(size >= 0),"
    " hash text NOT NULL,"
    " ed2k text NOT NULL,"
    " kind text NOT NULL CHECK(kind IN ('video', 'music', 'other')))",
    "CREATE INDEX resources_by_file ON resources(hash, size)",
    // Hash, not B-tree: a folded name of 1024 characters is too long for a B-tree entry.
    "CREATE INDEX resources_by_folded_name ON resources USING hash(folded)",
    "CREATE INDEX resources_by_trigram ON resources USING gin(folded gin_trgm_ops)",
    "CREATE INDEX resources_by_short_gram ON resources USING gin(grams)",
    "CREATE INDEX resources_by_word ON resources USING gin(words)",
    "CREATE TABLE accounts(name text PRIMARY KEY, password_hash text NOT NULL)",
    "CREATE TABLE statistics("
    " app_name text NOT NULL,"
    " tongji_type text NOT NULL,"
    " count bigint NOT NULL,"
    " PRIMARY KEY(app_name, tongji_type))",
    "CREATE TABLE standin_schema(version integer NOT NULL)",
};

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += kItemSeparator;
        out += items[i];
    }
    return out;
}

std::string NumberArray(const std::vector<std::int64_t>& numbers)
{
    std::string out = "{";
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(numbers[i]);
    }
    out += '}';
    return out;
}

class PgImport : public CatalogueImport {
public:
    explicit PgImport(PgConnection& connection) : connection_(connection), transaction_(connection)
    {
        connection_.Exec("SELECT pg_advisory_xact_lock($1::bigint)", {kImportLock});
        nextId_ = connection_.Exec("SELECT coalesce(max(id), 0) FROM resources").Int64(0, 0) + 1;
    }

    std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex,
                     const std::string& link) override
    {
        const std::u32string folded = CheckedFoldedName(name, size, hashHex);
        const std::string hash = UpperHex(hashHex);
        const std::int64_t id = nextId_++;
        std::vector<GramKey> grams;
        NameGrams(folded, grams);
        std::vector<std::string> shortGrams;
        for (GramKey gram : grams) {
            if (gram < (GramKey(1) << 42)) // one or two characters
                shortGrams.push_back(GramText(gram));
        }
        std::vector<std::u32string> words;
        NameWords(folded, words);
        std::vector<std::string> wordTexts;
        for (const std::u32string& w : words)
            wordTexts.push_back(Utf8(w));

        ranks_.push_back(NextRank(static_cast<std::int64_t>(folded.size())));
        ids_.push_back(id);
        names_.push_back(name.toStdString());
        foldeds_.push_back(Utf8(folded));
        grams_.push_back(Joined(shortGrams));
        words_.push_back(Joined(wordTexts));
        sizes_.push_back(size);
        hashes_.push_back(hash);
        links_.push_back(link.empty() ? Ed2kLink(name, size, hash) : link);
        kinds_.push_back(ResourceKind(name));
        pendingFiles_.insert({hash, size});
        if (ids_.size() >= kInsertBatch)
            Flush();
        return id;
    }

    bool Holds(const std::string& hashHex, std::int64_t size) override
    {
        const std::string hash = UpperHex(hashHex);
        if (pendingFiles_.count({hash, size}))
            return true;
        return connection_.Exec("SELECT 1 FROM resources WHERE hash = $1 AND size = $2::bigint LIMIT 1",
                                {hash, std::to_string(size)})
                   .Rows() > 0;
    }

    void Commit() override
    {
        Flush();
        transaction_.Commit();
        // Fresh statistics, so that the planner weighs the indexes by the catalogue it now holds.
        connection_.Exec("ANALYZE resources");
    }

private:
    std::int64_t NextRank(std::int64_t length)
    {
        auto it = nextRank_.find(length);
        if (it == nextRank_.end()) {
            const PgResult last = connection_.Exec(
                "SELECT max(rank) FROM resources WHERE rank >= $1::bigint AND rank < $2::bigint",
                {std::to_string(length * kRanksPerLength), std::to_string((length + 1) * kRanksPerLength)});
            const std::int64_t next = last.IsNull(0, 0) ? length * kRanksPerLength : last.Int64(0, 0) + 1;
            it = nextRank_.emplace(length, next).first;
        }
        if (it->second >= (length + 1) * kRanksPerLength)
            throw std::invalid_argument("too many names of one length");
        return it->second++;
    }

    void Flush()
    {
        if (ids_.empty())
            return;
        connection_.Exec(
            "INSERT INTO resources(rank, id, name, folded, grams, words, size, hash, ed2k, kind) "
            "SELECT rank, id, name, folded, string_to_array(grams, chr(31)), string_to_array(words, chr(31)), size,"
            " hash, ed2k, kind "
            "FROM unnest($1::bigint[], $2::bigint[], $3::text[], $4::text[], $5::text[], $6::text[], $7::bigint[],"
            " $8::text[], $9::text[], $10::text[]) AS r(rank, id, name, folded, grams, words, size, hash, ed2k, kind)",
            {NumberArray(ranks_), NumberArray(ids_), PgTextArray(names_), PgTextArray(foldeds_), PgTextArray(grams_),
             PgTextArray(words_), NumberArray(sizes_), PgTextArray(hashes_), PgTextArray(links_),
             PgTextArray(kinds_)});
        ranks_.clear();
        ids_.clear();
        names_.clear();
        foldeds_.clear();
        grams_.clear();
        words_.clear();
        sizes_.clear();
        hashes_.clear();
        links_.clear();
        kinds_.clear();
    }

    PgConnection& connection_;
    PgTransaction transaction_;
    std::int64_t nextId_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> nextRank_; // by name length
    std::set<std::pair<std::string, std::int64_t>> pendingFiles_;
    // The rows waiting for the next INSERT, column by column.
    std::vector<std::int64_t> ranks_, ids_, sizes_;
    std::vector<std::string> names_, foldeds_, grams_, words_, hashes_, links_, kinds_;
};

} // namespace

PgSession::PgSession(const std::string& url, std::shared_ptr<PgLosses> losses)
    : connection_(url), losses_(std::move(losses)), lossesSeen_(*losses_)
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
    return Reading([&] { return SearchPostgres(connection_, query, limit, offset); });
}

std::optional<Resource> PgSession::Find(std::int64_t id)
{
    return Reading([&]() -> std::optional<Resource> {
        const PgResult row =
            connection_.Exec("SELECT id, name, size, ed2k FROM resources WHERE id = $1::bigint", {std::to_string(id)});
        if (row.Rows() == 0)
            return std::nullopt;
        return Resource{row.Int64(0, 0), row.Text(0, 1), row.Int64(0, 2), row.Text(0, 3)};
    });
}

std::optional<std::string> PgSession::StoredHash(const QString& name)
{
    return Reading([&]() -> std::optional<std::string> {
        const PgResult row = connection_.Exec("SELECT password_hash FROM accounts WHERE name = $1", {name.toStdString()});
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

PgStore::PgStore(std::string url) : url_(std::move(url)) {}

std::unique_ptr<StoreSession> PgStore::Connect()
{
    return std::make_unique<PgSession>(url_, losses_);
}

std::unique_ptr<CatalogueImport> PgStore::BeginImport()
{
    if (!importConnection_)
        importConnection_ = std::make_unique<PgConnection>(url_);
    return std::make_unique<PgImport>(*importConnection_);
}

void PgStore::LayOutInRankOrder()
{
    PgConnection connection(url_);
    connection.Exec("CLUSTER resources USING resources_pkey");
    connection.Exec("ANALYZE resources");
}

void PgStore::CreateSchema(const std::string& url)
{
    PgConnection connection(url);
    PgTransaction transaction(connection);
    if (!connection.Exec("SELECT to_regclass('standin_schema')").IsNull(0, 0) ||
        !connection.Exec("SELECT to_regclass('resources')").IsNull(0, 0))
        throw PgError("the database " + PgUrlForMessages(url) +
                      " already holds a catalogue; choose a new database or drop its tables first");
    for (const char* statement : kSchema)
        connection.Exec(statement);
    connection.Exec("INSERT INTO standin_schema(version) VALUES($1::integer)", {std::to_string(kSchemaVersion)});
    transaction.Commit();
}

void PgStore::CheckSchema(const std::string& url)
{
    PgConnection connection(url);
    if (connection.Exec("SELECT current_setting('server_encoding')").Text(0, 0) != "UTF8")
        throw PgError("the database " + PgUrlForMessages(url) + " does not store UTF-8 text (create it with ENCODING 'UTF8')");
    if (connection.Exec("SELECT to_regclass('standin_schema')").IsNull(0, 0))
        throw PgError("the database " + PgUrlForMessages(url) + " holds no catalogue; run init first");
    const PgResult version = connection.Exec("SELECT max(version) FROM standin_schema");
    if (version.IsNull(0, 0) || version.Int64(0, 0) != kSchemaVersion)
        throw PgError("the database " + PgUrlForMessages(url) + " is not a stand-in database of this version");
}
