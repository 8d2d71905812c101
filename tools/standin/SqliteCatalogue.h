#pragma once
// The catalogue's tables (CatalogueIndex.h) in an SQLite database: prepared statements kept
// for the connection's life, rows read in place from the database's pages. The index's tables
// are those of the attached index file (DataFolder.h), links empty where the row makes them.
#include "CatalogueIndex.h"
#include "KeptCache.h"
#include "Sqlite.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Every chunk of a term, in chunk order.
struct SqliteTermChunks {
    std::vector<std::int64_t> numbers;
    std::vector<std::string> members;
};

using SqliteChunkCache = KeptCache<TermState, std::shared_ptr<const SqliteTermChunks>, TermStateHash>;

// What a server keeps of its SQLite database, shared by its connections: the rows of the results
// it has read and the chunks of the terms it has searched for (under the term's state,
// CatalogueIndex.h), half the bytes each. Though the files are mapped into memory, looking a row
// up by rank (and making its link) costs SQLite more than a search's answer costs the server
// otherwise, and stepping through a frequent term's chunk rows more than intersecting them. The
// index's generation (PRAGMA idx.user_version) changes when the index is made anew, which gives
// rows other ranks and terms other numbers.
struct SqliteCaches {
    explicit SqliteCaches(size_t bytes) : rows(bytes / 2), chunks(bytes / 2) { }
    RowCache rows;
    SqliteChunkCache chunks;
};

class SqliteCatalogueSource : public CatalogueSource {
public:
    // caches: shared by the server's connections; none: every search reads rows and chunks.
    explicit SqliteCatalogueSource(SqliteDb& db, std::shared_ptr<SqliteCaches> caches = nullptr);
    ~SqliteCatalogueSource() override;
    void BeginRead() override;
    void EndRead() noexcept override;
    std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) override;
    ChunkCursor& Cursor(size_t slot) override;
    std::vector<Resource> ReadRows(const std::vector<std::int64_t>& ranks) override;
    size_t RowsPerRead() const override { return 1; }
    std::optional<Resource> FindById(std::int64_t id) override;

private:
    class StatementCursor;
    // The term's chunks, kept or read whole to be kept; null where none are kept.
    // reader: a statement of kReadChunks (SqliteCatalogue.cpp), free for the call.
    std::shared_ptr<const SqliteTermChunks> KeptTerm(const TermInfo& term, SqliteStatement& reader);

    SqliteDb& db_;
    SqliteStatement begin_, commit_, findTerm_, byRank_, byId_, readGeneration_;
    std::shared_ptr<SqliteCaches> caches_;
    std::int64_t generation_ = 0; // of the read under way
    // One statement each, made when first needed (a deque: a search holds references to them
    // while more are made).
    std::deque<StatementCursor> cursors_;
};

class SqliteCatalogueSink : public CatalogueSink {
public:
    explicit SqliteCatalogueSink(SqliteDb& db);
    std::int64_t LastId() override;
    std::optional<std::int64_t> LastRankIn(std::int64_t low, std::int64_t high) override;
    bool Holds(const std::string& hash, std::int64_t size) override;
    void AddRow(CatalogueRow row) override;
    void FlushRows() override;
    std::int64_t LastTermId() override;
    std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) override;
    void InsertTerms(const std::vector<std::pair<TermKey, TermInfo>>& terms) override;
    void AddToCounts(const std::vector<std::pair<std::int64_t, std::int64_t>>& added) override;
    std::vector<std::optional<std::string>> ReadChunks(const std::vector<std::int64_t>& keys) override;
    void WriteChunks(const std::vector<std::pair<std::int64_t, std::string>>& chunks) override;

private:
    SqliteDb& db_;
    SqliteStatement insertResource_, lastRank_, holds_, cover_, findTerm_, insertTerm_, updateCount_, readChunk_,
        writeChunk_;
    std::int64_t lastId_ = 0;
};
