// Two servers on one PostgreSQL database, as behind a load balancer: each keeps only what stays
// right while the other or an import writes, so either answers what they wrote.
#include "StandinTestSupport.h"

#include "PgCaches.h"
#include "PgCatalogue.h"
#include "PgConnection.h"

#include <gtest/gtest.h>

TEST(SharedDatabase, TwoServersAnswerAlikeAndSeeEachOthersWrites)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}}, {}, StoreKind::Postgres};
    RunningServer first{data.Address()}, second{data.Address()};

    // An account and resources added while both serve.
    auto store = OpenStore(data.Address());
    store->Connect()->SetPassword(QStringLiteral("user"), QStringLiteral("pass"));
    auto import = store->BeginImport();
    import->Add(QStringLiteral("地球脉动.mkv"), 200, TestDataFolder::HashOf(2));
    import->Commit();

    for (const RunningServer* server : {&first, &second}) {
        const QByteArray answer = PostSearch(*server, QStringLiteral("地球"));
        EXPECT_TRUE(answer.contains("流浪地球.mkv") && answer.contains("地球脉动.mkv")) << answer.toStdString();
        EXPECT_EQ(PostLogin(*server, QStringLiteral("user"), QStringLiteral("pass")),
                  QLatin1String(R"({"LoginState":1})"));
    }
    EXPECT_EQ(PostSearch(first, QStringLiteral("mkv")), PostSearch(second, QStringLiteral("mkv")));

    // Counts from both servers add up in one row.
    for (int i = 0; i < 3; ++i) {
        PostTongji(first, QStringLiteral("app"), QStringLiteral("start"));
        PostTongji(second, QStringLiteral("app"), QStringLiteral("start"));
    }
    PgConnection check(data.Address().database);
    const PgResult count = check.Exec("SELECT count FROM statistics WHERE app_name = 'app' AND tongji_type = 'start'");
    ASSERT_EQ(count.Rows(), 1);
    EXPECT_EQ(count.Int64(0, 0), 6);
}

// A server keeps the rows it has read, and lets them go when the catalogue's table is made anew:
// rows of the same ranks then hold other resources.
TEST(SharedDatabase, KeptRowsGoWhenTheCatalogueIsMadeAnew)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}, {"地球脉动.mkv", 200}}, {}, StoreKind::Postgres};
    auto store = OpenStore(data.Address());
    auto session = store->Connect();
    auto names = [&] {
        std::vector<std::string> found;
        for (const Resource& r : session->Search(ParseKeywords(QStringLiteral("地球")), 10, 0))
            found.push_back(r.name);
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"流浪地球.mkv", "地球脉动.mkv"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"流浪地球.mkv", "地球脉动.mkv"})); // from the kept rows

    PgConnection(data.Address().database).Exec("TRUNCATE resources, index_terms, index_chunks");
    auto import = store->BeginImport();
    import->Add(QStringLiteral("地球之心.mkv"), 300, TestDataFolder::HashOf(3)); // names of the same lengths,
    import->Add(QStringLiteral("地球往事.mkv"), 400, TestDataFolder::HashOf(4)); // so the same ranks
    import->Commit();
    EXPECT_EQ(names(), (std::vector<std::string>{"地球之心.mkv", "地球往事.mkv"}));
}

TEST(SharedDatabase, KeptTermsGiveWayToAnImportElsewhere)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}, {"海底两万里.avi", 200}}, {}, StoreKind::Postgres};
    RunningServer server{data.Address()};
    const QByteArray before = PostSearch(server, QStringLiteral("地球"));
    EXPECT_TRUE(before.contains("流浪地球.mkv") && !before.contains("地球脉动.mkv")) << before.toStdString();
    EXPECT_FALSE(PostSearch(server, QStringLiteral("脉动")).contains(".mkv"));
    const QByteArray untouched = PostSearch(server, QStringLiteral("两万"));

    auto store = OpenStore(data.Address()); // as another process would
    auto import = store->BeginImport();
    import->Add(QStringLiteral("地球脉动.mkv"), 300, TestDataFolder::HashOf(3));
    import->Commit();
    const QByteArray after = PostSearch(server, QStringLiteral("地球"));
    EXPECT_TRUE(after.contains("流浪地球.mkv") && after.contains("地球脉动.mkv")) << after.toStdString();
    EXPECT_TRUE(PostSearch(server, QStringLiteral("脉动")).contains("地球脉动.mkv"));
    EXPECT_EQ(PostSearch(server, QStringLiteral("两万")), untouched);

    // An import of links held already writes nothing and leaves the generation alone.
    PgConnection check(data.Address().database);
    const std::int64_t generation = check.Exec("SELECT generation FROM catalogue_generation").Int64(0, 0);
    import.reset();
    auto again = store->BeginImport();
    EXPECT_TRUE(again->Holds(TestDataFolder::HashOf(3), 300));
    again->Commit();
    EXPECT_EQ(check.Exec("SELECT generation FROM catalogue_generation").Int64(0, 0), generation);
}

// A read that the caches served begins without a transaction; when it then needs the database
// and an import has committed meanwhile, what it took from the caches is of the catalogue before:
// it gives up, and the next read (in a transaction from the start) finds what the import added.
TEST(SharedDatabase, AReadServedFromTheCachesStartsAgainWhenAnImportCommitsBeforeItNeedsTheDatabase)
{
    TestDataFolder data{{{"Planet Earth.mkv", 100}}, {}, StoreKind::Postgres};
    PgConnection connection(data.Address().database);
    PgCatalogueSource source(connection, std::make_shared<PgCaches>(size_t(16) << 20));
    const std::vector<TermKey> kept{{TermKind::Word, "earth"}}, notKept{{TermKind::Word, "pulse"}};
    for (int i = 0; i < 2; ++i) { // read, then found kept: the next read begins without a transaction
        source.BeginRead();
        EXPECT_NE(source.FindTerms(kept)[0].id, 0);
        source.EndRead();
    }

    source.BeginRead();
    auto store = OpenStore(data.Address());
    auto import = store->BeginImport();
    import->Add(QStringLiteral("Earth Pulse.mkv"), 200, TestDataFolder::HashOf(2));
    import->Commit();
    EXPECT_NE(source.FindTerms(kept)[0].id, 0);
    EXPECT_THROW(source.FindTerms(notKept), PgCatalogueMoved);
    source.EndRead();

    CatalogueReader reader(source);
    const std::vector<Resource> found = reader.Search(ParseKeywords(QStringLiteral("earth pulse")), 10, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Earth Pulse.mkv");
}

TEST(PgTermCache, TakesATermOnlyUnderTheGenerationItWasKeptUnder)
{
    PgTermCache cache(1 << 20);
    const PgTermKey kept{5, 7, TermKind::Word, "earth"};
    cache.Check(7);
    cache.Keep(7, {kept}, {TermInfo{3, 10}}, {PgTermCost(kept)}, {0});
    std::vector<TermInfo> taken(1);
    EXPECT_TRUE(cache.Take(7, {kept}, taken).empty());
    EXPECT_EQ(taken[0].id, 3);
    EXPECT_EQ(taken[0].count, 10);
    // A read of the next generation, and one of another table of terms, look the term up again.
    for (const PgTermKey& other : {PgTermKey{5, 8, TermKind::Word, "earth"}, PgTermKey{6, 7, TermKind::Word, "earth"},
                                   PgTermKey{5, 7, TermKind::Gram, "earth"}})
        EXPECT_EQ(cache.Take(7, {other}, taken).size(), 1u);
    // Once a read has seen the next generation, one still reading the last keeps nothing more.
    cache.Check(8);
    EXPECT_EQ(cache.Bytes(), 0u);
    cache.Keep(7, {kept}, {TermInfo{3, 10}}, {PgTermCost(kept)}, {0});
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Take(7, {kept}, taken).size(), 1u);
}

// The same names imported in the other order give every term the same number and count, but
// chunks of other ranks: chunks kept from the index before it was made anew would find the
// other name.
TEST(SharedDatabase, KeptChunksGoWhenTheIndexIsMadeAnew)
{
    TestDataFolder data{{}, {}, StoreKind::Postgres};
    auto store = OpenStore(data.Address());
    auto fill = [&](const std::vector<QString>& names) {
        auto import = store->BeginImport();
        for (size_t i = 0; i < names.size(); ++i)
            import->Add(names[i], 100, TestDataFolder::HashOf(static_cast<int>(i) + 1));
        import->Commit();
    };
    fill({QStringLiteral("地球甲.mkv"), QStringLiteral("地球乙.mkv")});
    auto session = store->Connect();
    EXPECT_EQ(NamesFound(*session, QStringLiteral("甲")), (std::vector<std::string>{"地球甲.mkv"}));
    EXPECT_EQ(NamesFound(*session, QStringLiteral("乙")), (std::vector<std::string>{"地球乙.mkv"}));

    PgConnection(data.Address().database).Exec("TRUNCATE resources, index_terms, index_chunks");
    fill({QStringLiteral("地球乙.mkv"), QStringLiteral("地球甲.mkv")});
    EXPECT_EQ(NamesFound(*session, QStringLiteral("甲")), (std::vector<std::string>{"地球甲.mkv"}));
    EXPECT_EQ(NamesFound(*session, QStringLiteral("乙")), (std::vector<std::string>{"地球乙.mkv"}));
}

// An import looks files up in the database while it has asked about few links for the size of
// the catalogue, then reads every stored file once and looks them up itself: either way it finds
// the stored files and its own, before and after they are written (every 20,000 rows).
TEST(SharedDatabase, ImportFindsStoredAndOwnFilesBeforeAndAfterReadingThemAll)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i)
        names.push_back("stored " + std::to_string(i) + ".mkv");
    std::vector<TestResource> resources;
    for (const std::string& name : names)
        resources.push_back({name.c_str(), 100}); // resource i: HashOf(i), size 100
    TestDataFolder data{resources, {}, StoreKind::Postgres};
    auto store = OpenStore(data.Address());
    auto import = store->BeginImport();
    auto file = [](std::int64_t id) { return TestDataFolder::HashOf(id); };
    auto holds = [&](const std::vector<std::pair<std::string, std::int64_t>>& files) {
        std::vector<FileKey> keys;
        for (const auto& [hash, size] : files)
            keys.push_back({hash, size});
        return import->HoldsEach(keys);
    };
    auto add = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t id = from; id <= to; ++id)
            import->Add(QStringLiteral("added %1.avi").arg(id), 200, file(id));
    };
    const std::string lower = QString::fromStdString(file(7)).toLower().toStdString();

    // 3 links for 100 resources: looked up in the database.
    add(1001, 1001);
    EXPECT_EQ(holds({{file(1), 100}, {file(1001), 200}, {file(1002), 200}}), (std::vector<bool>{true, true, false}));
    // 20,000 rows more: all but the last written. 7 links now: every stored file read.
    add(1002, 21001);
    EXPECT_EQ(holds({{file(1001), 200}, {file(21001), 200}, {lower, 100}, {file(7), 200}}),
              (std::vector<bool>{true, true, true, false}));
    // Rows written after the stored files were read are found all the same.
    add(21002, 41001);
    EXPECT_EQ(holds({{file(21002), 200}, {file(41001), 200}, {file(41002), 200}, {file(100), 100}}),
              (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(import->Holds(file(41002), 200));
    EXPECT_TRUE(import->Holds(file(30000), 200));
    import->Commit();
}
