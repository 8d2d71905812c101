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
#include <stdexcept>

// Thrown by a read that began without a transaction when its first statement finds that the
// catalogue has changed since it began: what it took from the caches may not match what the
// database holds now. The read starts again (the next one opens its transaction at once).
class PgCatalogueMoved : public std::runtime_error {
public:
    PgCatalogueMoved() : std::runtime_error("the catalogue changed while a search read it") { }
};

// A read begins with one statement that tells what state the catalogue is in (its tables' files
// and its generation). A search that the caches serve whole needs no more: the caches hold only
// values read under that state. The transaction that later statements share opens at the first
// of them, and if the state it sees is another, the read starts again. After a read that needed
// the database, the next one opens its transaction at once (most likely it will need one too).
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
    // Every chunk of the term, kept or read now and kept; none without a cache of chunks.
    // complete: whether they are all the term's chunks (else the first ones, as many as the
    // cache would keep of a term).
    PgTermChunks WholeTerm(const TermInfo& term, bool& complete);
    PgConnection& connection_;
    std::shared_ptr<PgCaches> caches_;
    // What a read sees: the files of the tables, and the catalogue's generation (none: a
    // database whose generation is missing, whose terms are then not kept and whose reads open
    // their transaction at once).
    struct ReadState {
        std::int64_t rowsFile = 0, chunksFile = 0, termsFile = 0;
        std::optional<std::int64_t> generation;
        bool operator==(const ReadState&) const = default;
    };
    static ReadState StateOf(const PgResult& row);
    // Opens the read's transaction unless it is open; throws PgCatalogueMoved when the state it
    // sees is not the one the read began with. Every statement of a read comes after it.
    void NeedDatabase();
    void OpenTransaction();
    ReadState state_;
    bool open_ = false;      // the read's transaction
    bool needed_ = false;    // the read has sent a statement after the first
    bool openAtOnce_ = true; // the next read opens its transaction as it begins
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
