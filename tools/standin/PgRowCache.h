#pragma once
// The rows of the catalogue that a server has read from its PostgreSQL database, by rank, shared
// by all its connections, so that the database does not look up the same rows again for every
// search: looking up a row by its rank costs the database more than all the rest of a search.
//
// A row never changes once committed: imports only add rows, each under a rank of its own, and
// nothing updates or deletes them. So a kept row is right for as long as the table is the one it
// was read from; Check empties the cache when the table is made anew or emptied.
#include "CatalogueIndex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

// What a server keeps unless told otherwise (serve --row-cache).
inline constexpr size_t kDefaultRowCacheBytes = size_t(256) << 20;

class PgRowCache {
public:
    // Keeps rows up to about this many bytes (0: none).
    explicit PgRowCache(size_t capacityBytes);
    // fileNode: the table's storage, which a new or emptied table changes (pg_relation_filenode).
    void Check(std::int64_t fileNode);
    // Fills rows[i] of the ranks kept and returns the positions of the others.
    std::vector<size_t> Take(const std::vector<std::int64_t>& ranks, std::vector<Resource>& rows);
    // Keeps rows[i] under ranks[i] for each of these positions, when they were read from the
    // table that the cache holds rows of (fileNode as for Check).
    void Keep(std::int64_t fileNode, const std::vector<std::int64_t>& ranks, const std::vector<Resource>& rows,
              const std::vector<size_t>& positions);
    size_t Bytes() const;

private:
    struct Entry {
        Resource row;
        bool used = false; // taken since it was last passed over for eviction
    };
    // Parts with a lock each, so that the server's threads seldom wait for one another.
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::int64_t, Entry> rows;
        std::deque<std::int64_t> order; // the order of eviction: oldest first, used ones again
        size_t bytes = 0;
    };
    static constexpr size_t kShards = 16;
    static size_t ShardOf(std::int64_t rank);
    static size_t Cost(const Resource& row);
    void Clear();

    size_t shardCapacity_;
    // Held shared while rows are kept, so that rows of a table replaced meanwhile stay out.
    std::shared_mutex tableMutex_;
    std::int64_t fileNode_ = 0;
    std::array<Shard, kShards> shards_;
};
