// The caches that a server's threads share (KeptCache.h): reads of different states of the
// catalogue overlap, and none may take a value kept under another state.
#include "KeptCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

TEST(KeptCache, ThreadsOfOverlappingStatesTakeOnlyValuesOfTheirOwn)
{
    // Small enough that values are evicted all the time.
    KeptCache<std::int64_t, std::int64_t> cache(64 * 1024);
    auto valueOf = [](std::int64_t state, std::int64_t key) { return state * 1'000'000 + key; };
    std::atomic<int> wrong{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // Threads move through states 1, 2, 3 at different paces, so their reads overlap.
                const std::int64_t state = (i / (20 + 7 * t)) % 3 + 1;
                std::vector<std::int64_t> keys;
                for (std::int64_t k = 0; k < 8; ++k)
                    keys.push_back((i * 8 + k + t * 13) % 500);
                cache.Check(state);
                std::vector<std::int64_t> values(keys.size(), 0);
                const std::vector<size_t> missing = cache.Take(state, keys, values);
                for (size_t j = 0, m = 0; j < keys.size(); ++j) {
                    if (m < missing.size() && missing[m] == j) {
                        ++m;
                        values[j] = valueOf(state, keys[j]);
                        continue;
                    }
                    ++taken;
                    if (values[j] != valueOf(state, keys[j]))
                        ++wrong;
                }
                cache.Keep(state, keys, values, std::vector<size_t>(keys.size(), 16), missing);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(taken.load(), 0);
    EXPECT_LE(cache.Bytes(), size_t(64) * 1024);
}
