#pragma once
// The catalogue's index in two tables. index_terms gives every term (a gram or a word, see
// NameTerms.h) a number and the count of names that hold it; index_chunks holds the term's
// chunks (PostingChunk.h) under the key number * 2^27 + chunk, so that a term's chunks are one
// range of an integer key, read in chunk order straight from the database's pages.
#include "PostingChunk.h"
#include "Sqlite.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class TermKind { Gram = 0, Word = 1 };

// Chunk numbers (rank >> 16) stay below 2^27: names have at most 1024 characters.
inline constexpr int kChunkKeyBits = 27;

struct TermInfo {
    std::int64_t id = 0; // 0: no name holds the term
    std::int64_t count = 0;
};

class TermLookup {
public:
    explicit TermLookup(SqliteDb& db);
    TermInfo Find(TermKind kind, const std::string& term);

private:
    SqliteStatement find_;
};

// Adds chunk members to the index; the members of a term's chunk must be greater than those that
// the database holds for it (ranks are handed out in increasing order within a name length).
class TermIndexWriter {
public:
    explicit TermIndexWriter(SqliteDb& db);
    void Add(TermKind kind, const std::string& term,
             const std::vector<std::pair<std::int64_t, const ChunkBuilder*>>& chunks);

private:
    TermLookup lookup_;
    SqliteStatement insertTerm_, updateCount_, readChunk_, writeChunk_;
    std::int64_t nextId_ = 0;
};
