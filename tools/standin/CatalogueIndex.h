#pragma once
// What the catalogue's search and writer need of a database, so that one search and one writer
// serve both stores (SQLite and PostgreSQL) and give the same answers on both.
//
// The index is two tables in either store. index_terms gives every term (a gram or a word, see
// NameTerms.h) a number and the count of names that hold it; index_chunks holds the term's
// chunks (PostingChunk.h) under the key number * 2^27 + chunk, so that a term's chunks are one
// range of an integer key, read in chunk order.
#include "PostingChunk.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TermKind { Gram = 0, Word = 1 };

// Chunk numbers (rank >> 16) stay below 2^27: names have at most 1024 characters.
inline constexpr int kChunkKeyBits = 27;
inline constexpr std::int64_t kChunkMask = (std::int64_t(1) << kChunkKeyBits) - 1;

inline std::int64_t ChunkKey(std::int64_t termId, std::int64_t chunk)
{
    return termId << kChunkKeyBits | chunk;
}

struct TermKey {
    TermKind kind = TermKind::Gram;
    std::string term;
};

struct TermInfo {
    std::int64_t id = 0; // 0: no name holds the term
    std::int64_t count = 0;
};

// A term as one read sees it, the key under which a server keeps its chunks (KeptCache.h). Its
// chunks change only in the import that adds to its count, so the chunks read under one state
// stay right; made tells an index made anew, whose terms have other numbers (PostgreSQL: the
// file of the table of terms; SQLite: the index's generation).
struct TermState {
    std::int64_t made = 0;
    std::int64_t id = 0;
    std::int64_t count = 0;
    bool operator==(const TermState&) const = default;
};

struct TermStateHash {
    size_t operator()(const TermState& s) const
    {
        return std::hash<std::int64_t>{}(s.id) ^ std::hash<std::int64_t>{}(s.count * 0x51ED27ull + s.made);
    }
};

struct Resource {
    std::int64_t id = 0;
    std::string name; // UTF-8
    std::int64_t size = 0;
    std::string ed2k;
};

// One resource as stored (see Catalogue.h for the rank).
struct CatalogueRow {
    std::int64_t rank = 0;
    std::int64_t id = 0;
    std::string name; // UTF-8
    std::int64_t size = 0;
    std::string hash; // capitals
    std::string ed2k;
    const char* kind = "other";
};

// Walks one term's chunks in chunk order. The view stays valid until the next Seek or Next.
class ChunkCursor {
public:
    virtual ~ChunkCursor() = default;
    // Goes to the first chunk of the term numbered from..to (both included); a term of number 0
    // (that no name holds) has none. The term is as this read found it: its count tells the
    // state of its chunks (TermState).
    virtual void Seek(const TermInfo& term, std::int64_t from, std::int64_t to) = 0;
    virtual void Next() = 0;
    bool Valid() const { return valid_; }
    std::int64_t Chunk() const { return chunk_; }
    ChunkView View() const { return view_; }

protected:
    bool valid_ = false;
    std::int64_t chunk_ = 0;
    ChunkView view_;
};

// The catalogue as a search reads it.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    // Everything read from BeginRead to EndRead sees one state of the catalogue (an import may
    // commit meanwhile). EndRead also lets go of the cursors and cannot fail.
    virtual void BeginRead() = 0;
    virtual void EndRead() noexcept = 0;
    // The terms, in the order asked.
    virtual std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) = 0;
    // Cursor number `slot`; the source keeps its cursors from one search to the next.
    virtual ChunkCursor& Cursor(size_t slot) = 0;
    // The rows of these ranks, in the order asked; a rank that the catalogue lacks is a fault of
    // the index and throws.
    virtual std::vector<Resource> ReadRows(const std::vector<std::int64_t>& ranks) = 0;
    // How many rows are worth reading in one go: 1 where a row costs the same alone, more where
    // each read is a round trip to a server.
    virtual size_t RowsPerRead() const = 0;
    virtual std::optional<Resource> FindById(std::int64_t id) = 0;
};

// The catalogue as the writer fills it, inside a transaction that the caller holds. Every call
// takes a batch, which a database server gets in one round trip.
class CatalogueSink {
public:
    virtual ~CatalogueSink() = default;
    virtual std::int64_t LastId() = 0;
    // The greatest rank in [low, high), if any.
    virtual std::optional<std::int64_t> LastRankIn(std::int64_t low, std::int64_t high) = 0;
    // Whether a resource of this hash (capitals) and size is stored or added.
    virtual bool Holds(const std::string& hash, std::int64_t size) = 0;
    // Adds a row; it may wait in memory until FlushRows.
    virtual void AddRow(CatalogueRow row) = 0;
    virtual void FlushRows() = 0;

    virtual std::int64_t LastTermId() = 0;
    virtual std::vector<TermInfo> FindTerms(const std::vector<TermKey>& terms) = 0;
    // New terms with their numbers and counts.
    virtual void InsertTerms(const std::vector<std::pair<TermKey, TermInfo>>& terms) = 0;
    // Adds to the counts of stored terms: (number, added).
    virtual void AddToCounts(const std::vector<std::pair<std::int64_t, std::int64_t>>& added) = 0;
    // The stored chunks of these keys, in the order asked (nullopt where there is none).
    virtual std::vector<std::optional<std::string>> ReadChunks(const std::vector<std::int64_t>& keys) = 0;
    // Stores chunks, replacing those of the same keys.
    virtual void WriteChunks(const std::vector<std::pair<std::int64_t, std::string>>& chunks) = 0;
};
