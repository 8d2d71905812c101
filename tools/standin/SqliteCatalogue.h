#pragma once
// The catalogue's tables (CatalogueIndex.h) in an SQLite database: prepared statements kept
// for the connection's life, chunks read in place from the database's pages. The index's tables
// are those of the attached index file (DataFolder.h), links empty where the row makes them.
#include "CatalogueIndex.h"
#include "Sqlite.h"

#include <deque>
#include <memory>

class SqliteCatalogueSource : public CatalogueSource {
public:
    explicit SqliteCatalogueSource(SqliteDb& db);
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
    SqliteDb& db_;
    SqliteStatement begin_, commit_, findTerm_, byRank_, byId_;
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
