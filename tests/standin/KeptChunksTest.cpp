// A server keeps the index chunks of the terms it has searched for and the rows it has read, on
// either store, and reads them anew when an import or a remade index changes them.
#include "StandinTestSupport.h"

#include "KeptCache.h"
#include "Sqlite.h"

#include <gtest/gtest.h>

namespace {

class KeptChunks : public ::testing::TestWithParam<StoreKind> { };

} // namespace

// An import that adds to a term changes its chunks, which the server then reads anew, while terms
// the import left alone stay kept. The same with a cache too small for any term's chunks (each
// is noted as too large and read in place) and with none.
TEST_P(KeptChunks, GiveWayToAnImportOfTheirTerm)
{
    for (const size_t bytes : {kDefaultRowCacheBytes, size_t(512), size_t(0)}) {
        SCOPED_TRACE(bytes);
        TestDataFolder data{{{"流浪地球.mkv", 100}, {"海底两万里.avi", 200}}, {}, GetParam()};
        auto store = OpenStore(data.Address());
        store->KeepRows(bytes);
        auto session = store->Connect();
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(NamesFound(*session, QStringLiteral("地球")), (std::vector<std::string>{"流浪地球.mkv"}));
            EXPECT_EQ(NamesFound(*session, QStringLiteral("两万")), (std::vector<std::string>{"海底两万里.avi"}));
        }

        auto import = store->BeginImport();
        import->Add(QStringLiteral("地球脉动.mkv"), 300, TestDataFolder::HashOf(3));
        import->Commit();
        EXPECT_EQ(NamesFound(*session, QStringLiteral("地球")),
                  (std::vector<std::string>{"流浪地球.mkv", "地球脉动.mkv"}));
        EXPECT_EQ(NamesFound(*session, QStringLiteral("两万")), (std::vector<std::string>{"海底两万里.avi"}));
        // Another server's session sees the same.
        EXPECT_EQ(NamesFound(*OpenStore(data.Address())->Connect(), QStringLiteral("地球")),
                  (std::vector<std::string>{"流浪地球.mkv", "地球脉动.mkv"}));
    }
}

INSTANTIATE_TEST_SUITE_P(BothStores, KeptChunks, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

// Another process that opens the folder while a server runs finds an index that covers rows the
// main file lacks, and makes the index anew: the other names keep their count but move to other
// ranks, so chunks kept from before would name a row that is gone, and rows kept from before would
// give a rank the name that it held.
TEST(KeptChunks, GoWhenTheSqliteIndexIsMadeAnew)
{
    TestDataFolder data{{{"地球甲.mkv", 100}, {"地球乙.mkv", 200}, {"地球丙.mkv", 300}}};
    auto store = OpenStore(data.Address());
    auto session = store->Connect();
    EXPECT_EQ(NamesFound(*session, QStringLiteral("丙")), (std::vector<std::string>{"地球丙.mkv"}));
    EXPECT_EQ(NamesFound(*session, QStringLiteral("地球")),
              (std::vector<std::string>{"地球甲.mkv", "地球乙.mkv", "地球丙.mkv"}));
    {
        // The main file as if put back from before 乙 was added, beside the index from after.
        SqliteDb raw(data.Folder().Database().string(), SqliteDb::Mode::ReadWrite);
        SqliteStatement attach = raw.Prepare("ATTACH DATABASE ?1 AS idx");
        attach.Bind(1, data.Folder().IndexDatabase().string());
        attach.Run();
        raw.Exec("DELETE FROM main.resources WHERE name = '地球乙.mkv'; UPDATE idx.index_covers SET last_id = 4;");
    }
    std::vector<std::string> notes;
    OpenStore(data.Address(), [&](const std::string& line) { notes.push_back(line); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(NamesFound(*session, QStringLiteral("丙")), (std::vector<std::string>{"地球丙.mkv"}));
    EXPECT_EQ(NamesFound(*session, QStringLiteral("地球")), (std::vector<std::string>{"地球甲.mkv", "地球丙.mkv"}));
}

TEST(RowCache, KeepsRowsWithinItsSizeAndOnlyThoseOfItsTable)
{
    auto row = [](std::int64_t rank) {
        return Resource{rank, "name " + std::to_string(rank), rank, "ed2k://" + std::string(100, 'x')};
    };
    std::vector<std::int64_t> ranks;
    std::vector<Resource> rows;
    std::vector<size_t> all, costs;
    for (std::int64_t r = 1; r <= 20000; ++r) {
        ranks.push_back(r);
        rows.push_back(row(r));
        all.push_back(all.size());
        costs.push_back(RowCost(rows.back()));
    }
    RowCache cache(1 << 20);
    cache.Check(7);
    cache.Keep(7, ranks, rows, costs, all);
    EXPECT_LE(cache.Bytes(), size_t(1) << 20);
    EXPECT_GT(cache.Bytes(), size_t(1) << 19);
    std::vector<Resource> taken(ranks.size());
    const std::vector<size_t> missing = cache.Take(7, ranks, taken);
    ASSERT_LT(missing.size(), ranks.size());
    EXPECT_GT(missing.size(), 0u);
    for (size_t i = 0, m = 0; i < ranks.size(); ++i) {
        if (m < missing.size() && missing[m] == i) {
            ++m;
            continue;
        }
        EXPECT_EQ(taken[i].name, rows[i].name);
        EXPECT_EQ(taken[i].ed2k, rows[i].ed2k);
    }

    // Rows read from a table replaced meanwhile are not kept; a new table empties the cache.
    cache.Keep(6, {30000}, {row(30000)}, {RowCost(row(30000))}, {0});
    std::vector<Resource> one(1);
    EXPECT_EQ(cache.Take(7, {30000}, one).size(), 1u);
    // A read of another table takes none (a read that began before it was made may go on).
    EXPECT_EQ(cache.Take(8, {1}, one).size(), 1u);
    cache.Check(8);
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Take(8, ranks, taken).size(), ranks.size());
    EXPECT_EQ(cache.Take(7, ranks, taken).size(), ranks.size());

    RowCache none(0);
    none.Check(1);
    none.Keep(1, ranks, rows, costs, all);
    EXPECT_EQ(none.Bytes(), 0u);
}

// A serve process keeps the terms that its searches looked up, those that no name holds too,
// under the catalogue's generation: an import elsewhere that adds to a kept term's count and adds
// a term that was looked up in vain is found by the next search.
