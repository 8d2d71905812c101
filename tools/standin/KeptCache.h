#pragma once
// What a server has read from its database and keeps for later searches, shared by all its
// connections, so that the database does not read the same rows and index chunks again for every
// search. One cache holds values of one table (rows by rank, a term's chunks by its state, terms
// by the catalogue's generation).
//
// A kept value must stay right for as long as the table is the one it was read from: rows never
// change once committed, a term's chunks change only together with its count, which is part of
// their key, and a term's number and count only in a new generation of the catalogue, which is
// part of its key. Check empties the cache when the table is made anew or emptied, which the
// store tells by a number that changes then (PostgreSQL: the table's file, or for terms the
// catalogue's generation; SQLite: the index's generation).
#include "CatalogueIndex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

// What a server keeps unless told otherwise (serve --row-cache), rows and chunks together.
inline constexpr size_t kDefaultRowCacheBytes = size_t(256) << 20;

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class KeptCache {
public:
    // Keeps values up to about this many bytes (0: none).
    explicit KeptCache(size_t capacityBytes) : shardCapacity_(capacityBytes / kShards) { }

    bool Enabled() const { return shardCapacity_ > 0; }
    // The most that one value may cost to be kept.
    size_t LargestValue() const { return shardCapacity_; }

    // made: the number that a new or emptied table changes. Reads of two such numbers may overlap
    // (a table made anew, or an import that raises the catalogue's generation, commits between
    // them), so Take and Keep are told the read's number too, and a value is only taken or kept
    // under the cache's.
    void Check(std::int64_t made)
    {
        {
            std::shared_lock lock(tableMutex_);
            if (made == made_)
                return;
        }
        std::unique_lock lock(tableMutex_);
        if (made == made_)
            return;
        for (Shard& shard : shards_) {
            std::lock_guard shardLock(shard.mutex);
            shard.values.clear();
            shard.order.clear();
            shard.bytes = 0;
        }
        made_ = made;
    }

    // Fills values[i] of the keys kept under this number (as for Check) and returns the positions
    // of the others, in order.
    std::vector<size_t> Take(std::int64_t made, const std::vector<Key>& keys, std::vector<Value>& values)
    {
        std::vector<size_t> missing;
        std::shared_lock table(tableMutex_);
        if (!Enabled() || made != made_) {
            for (size_t i = 0; i < keys.size(); ++i)
                missing.push_back(i);
            return missing;
        }
        // Each shard locked once for all the keys that fall into it.
        for (const auto& [s, positions] : ByShard(keys, AllOf(keys))) {
            Shard& shard = shards_[s];
            std::lock_guard lock(shard.mutex);
            for (size_t i : positions) {
                const auto it = shard.values.find(keys[i]);
                if (it == shard.values.end()) {
                    missing.push_back(i);
                    continue;
                }
                it->second.used = true;
                values[i] = it->second.value;
            }
        }
        std::sort(missing.begin(), missing.end());
        return missing;
    }

    // Keeps values[i] under keys[i], costing costs[i] bytes, for each of these positions, when they
    // were read from the table that the cache holds values of (made as for Check).
    void Keep(std::int64_t made, const std::vector<Key>& keys, const std::vector<Value>& values,
              const std::vector<size_t>& costs, const std::vector<size_t>& positions)
    {
        std::shared_lock table(tableMutex_);
        if (!Enabled() || made != made_)
            return;
        for (const auto& [s, inShard] : ByShard(keys, positions)) {
            Shard& shard = shards_[s];
            std::lock_guard lock(shard.mutex);
            for (size_t i : inShard)
                Insert(shard, keys[i], values[i], costs[i] + kEntryCost);
        }
    }

    size_t Bytes() const
    {
        size_t total = 0;
        for (const Shard& shard : shards_) {
            std::lock_guard lock(shard.mutex);
            total += shard.bytes;
        }
        return total;
    }

private:
    struct Entry {
        Value value;
        size_t cost = 0;
        bool used = false; // taken since it was last passed over for eviction
    };
    // Parts with a lock each, so that the server's threads seldom wait for one another.
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<Key, Entry, Hash> values;
        std::deque<Key> order; // the order of eviction: oldest first, used ones again
        size_t bytes = 0;
    };
    static constexpr size_t kShards = 16;
    // About what the map and the order take per value.
    static constexpr size_t kEntryCost = sizeof(Entry) + sizeof(Key) + 48;

    static std::vector<size_t> AllOf(const std::vector<Key>& keys)
    {
        std::vector<size_t> all(keys.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }

    // The positions of each shard that holds some of the keys, in order.
    static std::vector<std::pair<size_t, std::vector<size_t>>> ByShard(const std::vector<Key>& keys,
                                                                       const std::vector<size_t>& positions)
    {
        std::array<std::vector<size_t>, kShards> byShard;
        for (size_t i : positions) {
            const auto mixed = static_cast<std::uint64_t>(Hash{}(keys[i])) * 0x9E3779B97F4A7C15ull;
            byShard[(mixed >> 60) % kShards].push_back(i);
        }
        std::vector<std::pair<size_t, std::vector<size_t>>> out;
        for (size_t s = 0; s < kShards; ++s) {
            if (!byShard[s].empty())
                out.emplace_back(s, std::move(byShard[s]));
        }
        return out;
    }

    void Insert(Shard& shard, const Key& key, const Value& value, size_t cost)
    {
        if (cost > shardCapacity_ || !shard.values.try_emplace(key, Entry{value, cost, false}).second)
            return;
        shard.order.push_back(key);
        shard.bytes += cost;
        // The oldest values go first, except those taken since they were last passed over, which
        // go to the back once.
        while (shard.bytes > shardCapacity_ && !shard.order.empty()) {
            const Key oldest = shard.order.front();
            shard.order.pop_front();
            const auto it = shard.values.find(oldest);
            if (it->second.used && !(it->first == key)) {
                it->second.used = false;
                shard.order.push_back(oldest);
                continue;
            }
            shard.bytes -= it->second.cost;
            shard.values.erase(it);
        }
    }

    size_t shardCapacity_;
    // Held shared while values are taken or kept, so that values of another state stay out.
    std::shared_mutex tableMutex_;
    std::int64_t made_ = 0;
    std::array<Shard, kShards> shards_;
};

// The rows of search results by rank, which never change once committed.
using RowCache = KeptCache<std::int64_t, Resource>;

// What a kept row takes: its strings' bytes (the cache adds what it takes per value).
inline size_t RowCost(const Resource& row)
{
    return row.name.size() + row.ed2k.size();
}
