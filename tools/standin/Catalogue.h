#pragma once
// The catalogue of resources: adding (init, import, tests) and searching (the server).
//
// Search results come best first: a name equal to the keywords, then names that hold every
// keyword as a whole word, then the other names that hold every keyword; shorter names first
// within each group, and among names of one length the one added first.
//
// Every resource has a rank, its place in that "shorter first" order: the length of its name in
// characters times 2^32 plus its place among the names of that length. The index lists, for
// every gram and word (NameTerms.h), the ranks of the names that hold it, in chunks of 65536
// ranks (PostingChunk.h, CatalogueIndex.h); a search intersects these chunks in rank order and stops
// as soon as it has enough results, so that frequent words cost no more in a larger catalogue
// and words that rarely meet cost a few word operations per chunk.
#include "CatalogueIndex.h"
#include "KeywordQuery.h"
#include "Sqlite.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Names longer than this many characters are refused.
inline constexpr int kMaxNameLength = 1024;

// "video", "music" or "other", from the extension of the name, as the client sorts tiles.
const char* ResourceKind(const QString& name);

// The link of the form ed2k://|file|NAME|SIZE|HASH|/.
std::string Ed2kLink(const QString& name, std::int64_t size, const std::string& hashHex);
std::string Ed2kLink(std::string_view nameUtf8, std::int64_t size, std::string_view hashHex);

// A name's rank is its length in characters times this plus its place among names of that length.
inline constexpr std::int64_t kRanksPerLength = std::int64_t(1) << 32;

// Checks a resource to be added (see CatalogueWriter::Add) and returns its folded name; throws
// std::invalid_argument.
std::u32string CheckedFoldedName(const QString& name, std::int64_t size, const std::string& hashHex);
std::string UpperHex(std::string hex);

// The table that RebuildCatalogue reads: links only (the tables of version 1), or this version's
// rows.
enum class RebuildFrom { Links, RowsWithHash };

// Adds resources and their index entries through a store's sink. The rows and index entries
// are gathered in memory and written by Finish (and now and then by Add, to bound the memory):
// call Finish before committing the transaction that the additions run in.
class CatalogueWriter {
public:
    explicit CatalogueWriter(CatalogueSink& sink);
    // On the SQLite database's own tables.
    explicit CatalogueWriter(SqliteDb& db);
    ~CatalogueWriter();

    // Adds one resource and returns its id. The name must be non-empty, at most kMaxNameLength
    // characters, and hold neither "|" nor control characters; the hash is 32 hexadecimal
    // digits (stored in capitals); the size is not negative. link is the ed2k link to serve,
    // by default Ed2kLink of the three. Throws std::invalid_argument.
    std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex, const std::string& link = {});
    // Whether the catalogue already holds a resource of this hash and size.
    bool Holds(const std::string& hashHex, std::int64_t size);
    void Finish();

private:
    struct Pending;
    std::int64_t AddRow(std::int64_t id, const QString& name, std::int64_t size, const std::string& hash,
                        const std::string& link);
    std::int64_t NextRank(std::int64_t length);
    void FlushIfLarge();

    std::unique_ptr<CatalogueSink> ownSink_;
    CatalogueSink& sink_;
    std::int64_t nextId_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> nextRank_; // by name length
    std::unique_ptr<Pending> pending_;

    friend void RebuildCatalogue(SqliteDb& db, const std::string& fromTable, RebuildFrom from);
};

// Fills the empty resources table and its index from the rows of another table (id, name,
// size, ed2k and, in this version's tables, hash, with links empty where the others make them),
// keeping ids and links.
void RebuildCatalogue(SqliteDb& db, const std::string& fromTable, RebuildFrom from);

// A search reads the names of all its candidates in one pass when a gram that it looks up is
// held by at most this many names (see CatalogueReader::Run::Ranked).
inline constexpr std::int64_t kOnePassCandidates = 4096;

class CatalogueReader {
public:
    // onePassCandidates: kOnePassCandidates, or another bound for tests of both ways.
    explicit CatalogueReader(CatalogueSource& source, std::int64_t onePassCandidates = kOnePassCandidates);
    // On the SQLite database's own tables.
    explicit CatalogueReader(SqliteDb& db, std::int64_t onePassCandidates = kOnePassCandidates);
    ~CatalogueReader();
    // The results from offset to offset + limit in the order above.
    std::vector<Resource> Search(const KeywordQuery& query, int limit, std::int64_t offset);
    std::optional<Resource> Find(std::int64_t id);

private:
    class Run;
    std::unique_ptr<CatalogueSource> ownSource_;
    CatalogueSource& source_;
    std::int64_t onePassCandidates_;
};
