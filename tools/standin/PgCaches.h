#pragma once
// The caches that a server keeps of its PostgreSQL database (KeptCache.h): the rows of the
// results it has read, by rank, and the index chunks of the terms it has searched for, by the
// term's state. Looking up rows by rank and shipping a frequent term's chunks cost the database
// more than all the rest of a search.
#include "CatalogueIndex.h"
#include "KeptCache.h"
#include "PgConnection.h"

#include <cstdint>
#include <memory>

using PgRowCache = KeptCache<std::int64_t, Resource>;

// What a kept row takes: its strings' bytes (the cache adds what it takes per value).
inline size_t PgRowCost(const Resource& row)
{
    return row.name.size() + row.ed2k.size();
}

// A term as one read sees it. Its chunks change only in the import that adds to its count, so
// the chunks read under one state stay right; the number of the terms' table's file keeps a
// table of terms made anew from meeting chunks of the old one.
struct PgTermState {
    std::int64_t termsFile = 0;
    std::int64_t id = 0;
    std::int64_t count = 0;
    bool operator==(const PgTermState&) const = default;
};

struct PgTermStateHash {
    size_t operator()(const PgTermState& s) const
    {
        return std::hash<std::int64_t>{}(s.id) ^ std::hash<std::int64_t>{}(s.count * 0x51ED27ull + s.termsFile);
    }
};

// Every chunk of a term, as the database answered (rows of key and members, in key order).
using PgTermChunks = std::shared_ptr<const PgResult>;
using PgChunkCache = KeptCache<PgTermState, PgTermChunks, PgTermStateHash>;

// What the caches of one server share: rows and chunks each take half.
struct PgCaches {
    explicit PgCaches(size_t bytes) : rows(bytes / 2), chunks(bytes / 2) { }
    PgRowCache rows;
    PgChunkCache chunks;
};
