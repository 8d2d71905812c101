// The stand-in's own threads: a server's workers share the index chunks that its sessions keep
// (searches on several threads at once, while an import adds to their terms, each give the answer
// of the catalogue before the import or after it), and a writer adds index entries on a thread of
// its own.
#include "StandinTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

TEST(KeptChunksThreads, SessionsOnSeveralThreadsShareTheKeptChunks)
{
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back(QStringLiteral("地球 %1 号.mkv").arg(i).toStdString());
    std::vector<TestResource> resources;
    for (const std::string& name : names)
        resources.push_back({name.c_str(), 100});
    TestDataFolder data{resources};
    auto store = OpenStore(data.Address());
    const std::vector<QString> keywords{QStringLiteral("地球"), QStringLiteral("号 mkv"), QStringLiteral("1 地")};
    std::vector<std::vector<std::string>> before;
    for (const QString& k : keywords)
        before.push_back(NamesFound(*store->Connect(), k));

    std::vector<std::set<std::pair<size_t, std::vector<std::string>>>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            auto session = store->Connect();
            for (int round = 0; round < 30; ++round) {
                for (size_t k = 0; k < keywords.size(); ++k)
                    seen[t].emplace(k, NamesFound(*session, keywords[k]));
            }
        });
    }
    {
        auto import = store->BeginImport();
        import->Add(QStringLiteral("地球1号.mkv"), 1, TestDataFolder::HashOf(1000));
        import->Commit();
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<std::vector<std::string>> after;
    for (const QString& k : keywords)
        after.push_back(NamesFound(*store->Connect(), k));
    for (size_t k = 0; k < keywords.size(); ++k)
        EXPECT_NE(after[k], before[k]) << k;
    for (const auto& answers : seen) {
        for (const auto& [k, found] : answers)
            EXPECT_TRUE(found == before[k] || found == after[k]) << k << " " << found.size();
    }
}

// An import of more names than one batch: the index entries of each batch are added on a thread of
// their own while the next batch's rows are written, and every name is found by each of its words.
TEST(CatalogueWriterThreads, ALargeImportIndexesEveryName)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
        names.push_back(QStringLiteral("item%1 tag%2 地球.mkv").arg(i).arg(i % 7).toStdString());
    std::vector<TestResource> resources;
    for (const std::string& name : names)
        resources.push_back({name.c_str(), 100});
    TestDataFolder data{resources};
    auto session = OpenStore(data.Address())->Connect();
    for (int tag = 0; tag < 7; ++tag) {
        const std::vector<Resource> found = session->Search(ParseKeywords(QStringLiteral("tag%1").arg(tag)), 2000, 0);
        ASSERT_EQ(found.size(), static_cast<size_t>(10000 / 7 + (tag < 10000 % 7 ? 1 : 0))) << tag;
        for (const Resource& r : found)
            EXPECT_NE(r.name.find(" tag" + std::to_string(tag) + " "), std::string::npos) << r.name;
    }
    for (int i : {0, 4095, 4096, 8191, 8192, 9999})
        EXPECT_EQ(NamesFound(*session, QStringLiteral("item%1").arg(i)),
                  std::vector<std::string>{names[static_cast<size_t>(i)]});
}
