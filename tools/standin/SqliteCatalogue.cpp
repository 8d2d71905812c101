#include "SqliteCatalogue.h"

#include "Catalogue.h"

#include <algorithm>

namespace {

// Resets a kept statement on every way out, so that it holds no read lock between requests.
struct ResetOnExit {
    SqliteStatement& statement;
    ~ResetOnExit() { statement.Reset(); }
};

std::int64_t Single(SqliteDb& db, const char* sql)
{
    SqliteStatement statement = db.Prepare(sql);
    statement.Step();
    return statement.ColumnInt64(0);
}

std::vector<TermInfo> FindEach(SqliteStatement& find, const std::vector<TermKey>& terms)
{
    std::vector<TermInfo> infos;
    infos.reserve(terms.size());
    for (const TermKey& t : terms) {
        ResetOnExit reset{find};
        find.Bind(1, static_cast<std::int64_t>(t.kind)).Bind(2, t.term);
        infos.push_back(find.Step() ? TermInfo{find.ColumnInt64(0), find.ColumnInt64(1)} : TermInfo{});
    }
    return infos;
}

// A row of byRank_ or byId_; an empty link is the one that the name, size and hash make.
Resource ResourceOf(const SqliteStatement& row)
{
    Resource r{row.ColumnInt64(0), row.ColumnText(1), row.ColumnInt64(2), {}};
    const std::string_view stored = row.ColumnTextView(4);
    r.ed2k = stored.empty() ? Ed2kLink(r.name, r.size, row.ColumnTextView(3)) : std::string(stored);
    return r;
}

constexpr const char* kFindTerm = "SELECT id, count FROM index_terms WHERE kind = ?1 AND term = ?2";
constexpr const char* kReadChunks = "SELECT key, members FROM index_chunks WHERE key >= ?1 AND key <= ?2 ORDER BY key";

} // namespace

// A term's chunks: those kept of it, or else stepped through one statement, the blobs read where
// they lie.
class SqliteCatalogueSource::StatementCursor : public ChunkCursor {
public:
    StatementCursor(SqliteDb& db, SqliteCatalogueSource& source) : statement_(db.Prepare(kReadChunks)), source_(source)
    {
    }
    void Seek(const TermInfo& term, std::int64_t from, std::int64_t to) override
    {
        valid_ = false;
        const std::int64_t termId = term.id;
        if (termId != id_)
            kept_ = termId == 0 ? nullptr : source_.KeptTerm(term, statement_);
        id_ = termId;
        if (termId == 0)
            return;
        from = std::min(from, kChunkMask);
        to_ = std::min(to, kChunkMask);
        if (kept_) {
            at_ = static_cast<size_t>(std::lower_bound(kept_->numbers.begin(), kept_->numbers.end(), from)
                                      - kept_->numbers.begin());
            ShowKept();
            return;
        }
        statement_.Reset();
        statement_.Bind(1, ChunkKey(termId, from)).Bind(2, ChunkKey(termId, to_));
        Next();
    }
    void Next() override
    {
        if (kept_) {
            if (valid_) {
                ++at_;
                ShowKept();
            }
            return;
        }
        valid_ = id_ != 0 && statement_.Step();
        if (valid_) {
            chunk_ = statement_.ColumnInt64(0) & kChunkMask;
            view_ = ChunkView(statement_.ColumnBlob(1));
        }
    }
    void Release()
    {
        valid_ = false;
        id_ = 0;
        kept_.reset();
        statement_.Reset();
    }

private:
    void ShowKept()
    {
        valid_ = at_ < kept_->numbers.size() && kept_->numbers[at_] <= to_;
        if (valid_) {
            chunk_ = kept_->numbers[at_];
            view_ = ChunkView(kept_->members[at_]);
        }
    }

    SqliteStatement statement_;
    SqliteCatalogueSource& source_;
    std::int64_t id_ = 0;
    std::int64_t to_ = 0;
    std::shared_ptr<const SqliteTermChunks> kept_;
    size_t at_ = 0;
};

SqliteCatalogueSource::SqliteCatalogueSource(SqliteDb& db, std::shared_ptr<SqliteCaches> caches)
    : db_(db),
      begin_(db.Prepare("BEGIN")),
      commit_(db.Prepare("COMMIT")),
      findTerm_(db.Prepare(kFindTerm)),
      byRank_(db.Prepare("SELECT id, name, size, hash, ed2k FROM resources WHERE rank = ?1")),
      byId_(db.Prepare("SELECT id, name, size, hash, ed2k FROM resources WHERE id = ?1")),
      readGeneration_(db.Prepare("PRAGMA idx.user_version")),
      caches_(std::move(caches))
{
}

SqliteCatalogueSource::~SqliteCatalogueSource() = default;

void SqliteCatalogueSource::BeginRead()
{
    begin_.Run();
    if (caches_) {
        // Read inside the transaction: the generation of the state that the search sees.
        ResetOnExit reset{readGeneration_};
        readGeneration_.Step();
        generation_ = readGeneration_.ColumnInt64(0);
        caches_->rows.Check(generation_);
        caches_->chunks.Check(generation_);
    }
}

void SqliteCatalogueSource::EndRead() noexcept
{
    for (StatementCursor& c : cursors_)
        c.Release();
    byRank_.Reset();
    try {
        commit_.Run();
    } catch (const SqliteError&) {
        // Ending a read cannot lose anything; the next BEGIN reports a lasting fault.
    }
}

std::vector<TermInfo> SqliteCatalogueSource::FindTerms(const std::vector<TermKey>& terms)
{
    return FindEach(findTerm_, terms);
}

std::shared_ptr<const SqliteTermChunks> SqliteCatalogueSource::KeptTerm(const TermInfo& term, SqliteStatement& reader)
{
    if (!caches_ || !caches_->chunks.Enabled())
        return nullptr;
    const std::int64_t termId = term.id;
    const std::vector<TermState> state{TermState{generation_, termId, term.count}};
    std::vector<std::shared_ptr<const SqliteTermChunks>> kept(1);
    if (caches_->chunks.Take(generation_, state, kept).empty())
        return kept[0]; // null for a term too large to keep
    auto read = std::make_shared<SqliteTermChunks>();
    size_t bytes = 0;
    ResetOnExit reset{reader};
    reader.Bind(1, ChunkKey(termId, 0)).Bind(2, ChunkKey(termId, kChunkMask));
    while (reader.Step()) {
        read->numbers.push_back(reader.ColumnInt64(0) & kChunkMask);
        read->members.emplace_back(reader.ColumnBlob(1));
        bytes += read->members.back().size() + sizeof(std::int64_t) + sizeof(std::string);
        if (bytes > caches_->chunks.LargestValue()) {
            // Too large to keep: noted as such, and read in place, as far as each search goes.
            caches_->chunks.Keep(generation_, state, {nullptr}, {0}, {0});
            return nullptr;
        }
    }
    caches_->chunks.Keep(generation_, state, {read}, {bytes}, {0});
    return read;
}

ChunkCursor& SqliteCatalogueSource::Cursor(size_t slot)
{
    while (cursors_.size() <= slot)
        cursors_.emplace_back(db_, *this);
    return cursors_[slot];
}

std::vector<Resource> SqliteCatalogueSource::ReadRows(const std::vector<std::int64_t>& ranks)
{
    std::vector<Resource> rows(ranks.size());
    std::vector<size_t> missing;
    if (caches_) {
        missing = caches_->rows.Take(generation_, ranks, rows);
    } else {
        for (size_t i = 0; i < ranks.size(); ++i)
            missing.push_back(i);
    }
    std::vector<size_t> costs(ranks.size());
    for (size_t i : missing) {
        ResetOnExit reset{byRank_};
        byRank_.Bind(1, ranks[i]);
        if (!byRank_.Step())
            throw SqliteError("the catalogue's index names a resource that it does not hold");
        rows[i] = ResourceOf(byRank_);
        costs[i] = RowCost(rows[i]);
    }
    if (caches_ && !missing.empty())
        caches_->rows.Keep(generation_, ranks, rows, costs, missing);
    return rows;
}

std::optional<Resource> SqliteCatalogueSource::FindById(std::int64_t id)
{
    ResetOnExit reset{byId_};
    byId_.Bind(1, id);
    if (!byId_.Step())
        return std::nullopt;
    return ResourceOf(byId_);
}

SqliteCatalogueSink::SqliteCatalogueSink(SqliteDb& db)
    : db_(db),
      insertResource_(db.Prepare(
          "INSERT INTO resources(rank, id, name, size, hash, ed2k, kind) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
      lastRank_(db.Prepare("SELECT max(rank) FROM resources WHERE rank >= ?1 AND rank < ?2")),
      holds_(db.Prepare("SELECT 1 FROM resources WHERE hash = ?1 AND size = ?2 LIMIT 1")),
      cover_(db.Prepare("UPDATE idx.index_covers SET last_id = max(last_id, ?1)")),
      findTerm_(db.Prepare(kFindTerm)),
      insertTerm_(db.Prepare("INSERT INTO index_terms(kind, term, id, count) VALUES(?1, ?2, ?3, ?4)")),
      updateCount_(db.Prepare("UPDATE index_terms SET count = count + ?2 WHERE id = ?1")),
      readChunk_(db.Prepare("SELECT members FROM index_chunks WHERE key = ?1")),
      writeChunk_(db.Prepare("INSERT OR REPLACE INTO index_chunks(key, members) VALUES(?1, ?2)"))
{
}

std::int64_t SqliteCatalogueSink::LastId()
{
    return Single(db_, "SELECT coalesce(max(id), 0) FROM resources");
}

std::optional<std::int64_t> SqliteCatalogueSink::LastRankIn(std::int64_t low, std::int64_t high)
{
    ResetOnExit reset{lastRank_};
    lastRank_.Bind(1, low).Bind(2, high);
    lastRank_.Step();
    if (lastRank_.ColumnIsNull(0))
        return std::nullopt;
    return lastRank_.ColumnInt64(0);
}

bool SqliteCatalogueSink::Holds(const std::string& hash, std::int64_t size)
{
    ResetOnExit reset{holds_};
    holds_.Bind(1, hash).Bind(2, size);
    return holds_.Step();
}

void SqliteCatalogueSink::AddRow(CatalogueRow row)
{
    const bool derived = row.ed2k == Ed2kLink(row.name, row.size, row.hash);
    insertResource_.Bind(1, row.rank)
        .Bind(2, row.id)
        .Bind(3, row.name)
        .Bind(4, row.size)
        .Bind(5, row.hash)
        .Bind(6, derived ? std::string_view("") : std::string_view(row.ed2k))
        .Bind(7, row.kind);
    insertResource_.Run();
    lastId_ = std::max(lastId_, row.id);
}

void SqliteCatalogueSink::FlushRows()
{
    // The index that the writer writes next, in this transaction, covers these rows.
    cover_.Bind(1, lastId_);
    cover_.Run();
}

std::int64_t SqliteCatalogueSink::LastTermId()
{
    return Single(db_, "SELECT coalesce(max(id), 0) FROM index_terms");
}

std::vector<TermInfo> SqliteCatalogueSink::FindTerms(const std::vector<TermKey>& terms)
{
    return FindEach(findTerm_, terms);
}

void SqliteCatalogueSink::InsertTerms(const std::vector<std::pair<TermKey, TermInfo>>& terms)
{
    for (const auto& [key, info] : terms) {
        insertTerm_.Bind(1, static_cast<std::int64_t>(key.kind)).Bind(2, key.term).Bind(3, info.id).Bind(4, info.count);
        insertTerm_.Run();
    }
}

void SqliteCatalogueSink::AddToCounts(const std::vector<std::pair<std::int64_t, std::int64_t>>& added)
{
    for (const auto& [id, count] : added) {
        updateCount_.Bind(1, id).Bind(2, count);
        updateCount_.Run();
    }
}

std::vector<std::optional<std::string>> SqliteCatalogueSink::ReadChunks(const std::vector<std::int64_t>& keys)
{
    std::vector<std::optional<std::string>> chunks;
    chunks.reserve(keys.size());
    for (std::int64_t key : keys) {
        ResetOnExit reset{readChunk_};
        readChunk_.Bind(1, key);
        if (readChunk_.Step())
            chunks.emplace_back(std::string(readChunk_.ColumnBlob(0)));
        else
            chunks.emplace_back();
    }
    return chunks;
}

void SqliteCatalogueSink::WriteChunks(const std::vector<std::pair<std::int64_t, std::string>>& chunks)
{
    for (const auto& [key, bytes] : chunks) {
        writeChunk_.Bind(1, key).BindBlob(2, bytes);
        writeChunk_.Run();
    }
}
