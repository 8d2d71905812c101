#pragma once
// The catalogue's tables (CatalogueIndex.h) in a PostgreSQL database. Each call is one
// statement, its values bound, so that a search costs a few round trips: terms looked up
// together (none where the server keeps them all), chunks read a growing number at a time,
// names read ahead.
#include "CatalogueIndex.h"
#include "PgCaches.h"
#include "PgConnection.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

class PgCatalogueSource : public CatalogueSource {
public:
    // caches: the server's rows, chunks and terms read so far, shared by its connections (none: every
    // row and chunk is read from the database).
    explicit PgCatalogueSource(PgConnection& connection, std::shared_ptr<PgCaches> caches = nullptr);
    ~PgCatalogueSource() override;
    void BeginRead() override;
    void EndRead() noexcept override;
    std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) override;
    ChunkCursor& Cursor(size_t slot) override;
    std::vector<Resource> ReadRows(const std::vector<std::int64_t>& ranks) override;
    size_t RowsPerRead() const override;
    std::optional<Resource> FindById(std::int64_t id) override;

private:
    class BatchCursor;
    // Every chunk of the term, kept or read now and kept; none without a cache of chunks or for a
    // term that this read has not looked up.
    // complete: whether they are all the term's chunks (else the first ones, as many as the
    // cache would keep of a term).
    PgTermChunks WholeTerm(std::int64_t termId, bool& complete);
    PgConnection& connection_;
    std::shared_ptr<PgCaches> caches_;
    // The files of the tables that this read sees, and the catalogue's generation (none: a
    // database whose generation is missing, whose terms are then not kept).
    std::int64_t rowsFile_ = 0, chunksFile_ = 0, termsFile_ = 0;
    std::optional<std::int64_t> generation_;
    std::unordered_map<std::int64_t, std::int64_t> counts_; // of the terms this read looked up
    std::deque<BatchCursor> cursors_;
};

// Rows wait in memory and go to the database a few thousand at a time, by COPY.
class PgCatalogueSink : public CatalogueSink {
public:
    explicit PgCatalogueSink(PgConnection& connection);
    std::int64_t LastId() override;
    std::optional<std::int64_t> LastRankIn(std::int64_t low, std::int64_t high) override;
    bool Holds(const std::string& hash, std::int64_t size) override;
    // Holds for each of these files (hashes in capitals), in one statement.
    std::vector<bool> HoldsEach(const std::vector<std::pair<std::string, std::int64_t>>& files);
    void AddRow(CatalogueRow row) override;
    void FlushRows() override;
    std::int64_t LastTermId() override;
    std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) override;
    void InsertTerms(const std::vector<std::pair<TermKey, TermInfo>>& terms) override;
    void AddToCounts(const std::vector<std::pair<std::int64_t, std::int64_t>>& added) override;
    std::vector<std::optional<std::string>> ReadChunks(const std::vector<std::int64_t>& keys) override;
    void WriteChunks(const std::vector<std::pair<std::int64_t, std::string>>& chunks) override;
    // Whether any row or anything of the index has been written.
    bool Wrote() const { return wrote_; }

private:
    // A stored file: its hash's 16 bytes and its size.
    struct StoredFile {
        std::array<unsigned char, 16> hash{};
        std::int64_t size = 0;
        auto operator<=>(const StoredFile&) const = default;
    };
    static std::optional<StoredFile> FileOf(std::string_view hashHex, std::int64_t size);
    // Reads every stored file once the links asked about outnumber a share of the catalogue, from
    // when on reading them all has cost the database less than looking each up would.
    void LoadFilesIfWorth(size_t asking);
    bool HoldsLoaded(const std::pair<std::string, std::int64_t>& file) const;

    PgConnection& connection_;
    std::vector<CatalogueRow> rows_;
    // Files added by this import that are not yet written (or not kept in files_).
    std::set<std::pair<std::string, std::int64_t>> pendingFiles_;
    std::int64_t catalogueRows_ = -1; // about how many; -1 until asked
    std::int64_t asked_ = 0;          // links asked about so far
    bool wrote_ = false;
    bool filesLoaded_ = false;
    bool loadRefused_ = false;      // a stored hash that is not 32 hexadecimal digits, or too many files
    std::vector<StoredFile> files_; // sorted: those read, and those written since
};
