#pragma once
// The caches that a server keeps of its PostgreSQL database (KeptCache.h): the rows of the
// results it has read, by rank, the index chunks of the terms it has searched for, by the term's
// state, and the terms' numbers and counts, by the catalogue's generation. Looking up rows by
// rank and shipping a frequent term's chunks cost the database more than all the rest of a
// search; looking up a long word's terms costs it about as much as the search costs the server.
#include "CatalogueIndex.h"
#include "KeptCache.h"
#include "PgConnection.h"

#include <cstdint>
#include <memory>
#include <string>

// Every chunk of a term, as the database answered (rows of key and members, in key order).
using PgTermChunks = std::shared_ptr<const PgResult>;
using PgChunkCache = KeptCache<TermState, PgTermChunks, TermStateHash>;

// A term as the catalogue of one generation holds it. Every write to the table of terms comes
// with a new generation in the same transaction (PgStore.cpp), so a term looked up under one
// generation (and one file of the table) stays right for every read that sees that generation.
struct PgTermKey {
    std::int64_t termsFile = 0;
    std::int64_t generation = 0;
    TermKind kind = TermKind::Gram;
    std::string term;
    bool operator==(const PgTermKey&) const = default;
};

struct PgTermKeyHash {
    size_t operator()(const PgTermKey& k) const
    {
        return std::hash<std::string>{}(k.term)
               ^ std::hash<std::int64_t>{}((k.generation * 0x51ED27ll + k.termsFile) * 2 + static_cast<int>(k.kind));
    }
};

// What a kept term takes: its text, held by the map and by the order of eviction.
inline size_t PgTermCost(const PgTermKey& key)
{
    return 2 * key.term.size();
}

// Terms that no name holds are kept too (number 0): a search for them then asks nothing.
using PgTermCache = KeptCache<PgTermKey, TermInfo, PgTermKeyHash>;

// What the caches of one server share: terms take a sixteenth (16 MB of the default, some
// 100,000 terms, more than the searches of a day ask for), rows and chunks half of the rest each.
struct PgCaches {
    explicit PgCaches(size_t bytes) : rows(bytes / 32 * 15), chunks(bytes / 32 * 15), terms(bytes / 16) { }
    RowCache rows;
    PgChunkCache chunks;
    PgTermCache terms;
};
