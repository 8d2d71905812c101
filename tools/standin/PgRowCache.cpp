/*
 * Keeps catalogue rows in memory by rank, spread over shards that each have a lock, an equal part
 * of the capacity and an eviction queue. Check ties the cache to one table, Take copies out the
 * kept rows and reports the missing positions, and Keep adds rows read for such positions. Where
 * both are held, tableMutex_ is locked before a shard's mutex, and no two shard mutexes are held
 * together.
 */
#include "PgRowCache.h"

// 256 MiB makes 16 MiB a shard; fewer than 16 bytes round down to 0, which turns the cache off.
PgRowCache::PgRowCache(size_t capacityBytes) : shardCapacity_(capacityBytes / kShards)
{
}

size_t PgRowCache::ShardOf(std::int64_t rank)
{
    // The product's top four bits, 0 to 15, choose the shard, which spreads neighbouring ranks.
    return static_cast<size_t>((static_cast<std::uint64_t>(rank) * 0x9E3779B97F4A7C15ull) >> 60) % kShards;
}

size_t PgRowCache::Cost(const Resource& row)
{
    // The strings' bytes and about what the map and the order take per row.
    return row.name.size() + row.ed2k.size() + sizeof(Entry) + 64;
}

void PgRowCache::Check(std::int64_t fileNode)
{
    {
        std::shared_lock lock(tableMutex_);
        if (fileNode == fileNode_)
            return;
    }
    std::unique_lock lock(tableMutex_);
    // Another thread may have switched the table between the two locks; clearing again would drop
    // its fresh rows.
    if (fileNode == fileNode_)
        return;
    Clear();
    fileNode_ = fileNode;
}

void PgRowCache::Clear()
{
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        shard.rows.clear();
        shard.order.clear();
        shard.bytes = 0;
    }
}

std::vector<size_t> PgRowCache::Take(const std::vector<std::int64_t>& ranks, std::vector<Resource>& rows)
{
    std::vector<size_t> missing;
    if (shardCapacity_ == 0) {
        for (size_t i = 0; i < ranks.size(); ++i)
            missing.push_back(i);
        return missing;
    }
    // Each shard locked once for all the ranks that fall into it.
    std::array<std::vector<size_t>, kShards> byShard;
    for (size_t i = 0; i < ranks.size(); ++i)
        byShard[ShardOf(ranks[i])].push_back(i);
    for (size_t s = 0; s < kShards; ++s) {
        if (byShard[s].empty())
            continue;
        Shard& shard = shards_[s];
        std::lock_guard lock(shard.mutex);
        for (size_t i : byShard[s]) {
            const auto it = shard.rows.find(ranks[i]);
            if (it == shard.rows.end()) {
                missing.push_back(i);
                continue;
            }
            it->second.used = true;
            // rows must already be as long as ranks; missing positions are left untouched.
            rows[i] = it->second.row;
        }
    }
    // Positions were collected shard by shard; sorting restores the order of ranks.
    std::sort(missing.begin(), missing.end());
    return missing;
}

void PgRowCache::Keep(std::int64_t fileNode, const std::vector<std::int64_t>& ranks, const std::vector<Resource>& rows,
                      const std::vector<size_t>& positions)
{
    std::shared_lock table(tableMutex_);
    if (shardCapacity_ == 0 || fileNode != fileNode_)
        return;
    std::array<std::vector<size_t>, kShards> byShard;
    for (size_t i : positions)
        byShard[ShardOf(ranks[i])].push_back(i);
    for (size_t s = 0; s < kShards; ++s) {
        if (byShard[s].empty())
            continue;
        Shard& shard = shards_[s];
        std::lock_guard lock(shard.mutex);
        for (size_t i : byShard[s]) {
            const size_t cost = Cost(rows[i]);
            // A rank already kept is skipped, so it stands in order once and its bytes count once.
            if (cost > shardCapacity_ || !shard.rows.try_emplace(ranks[i], Entry{rows[i], false}).second)
                continue;
            shard.order.push_back(ranks[i]);
            shard.bytes += cost;
            // The oldest rows go first, except those taken since they were last passed over,
            // which go to the back once.
            while (shard.bytes > shardCapacity_ && !shard.order.empty()) {
                // With room for 100 KB and rows A (used), B and new C of 40 KB each, A moves to
                // the back unmarked and B is erased, leaving 80 KB.
                const std::int64_t oldest = shard.order.front();
                shard.order.pop_front();
                const auto it = shard.rows.find(oldest);
                if (it->second.used && it->first != ranks[i]) {
                    it->second.used = false;
                    shard.order.push_back(oldest);
                    continue;
                }
                shard.bytes -= Cost(it->second.row);
                shard.rows.erase(it);
            }
        }
    }
}

size_t PgRowCache::Bytes() const
{
    size_t total = 0;
    for (const Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        total += shard.bytes;
    }
    return total;
}
