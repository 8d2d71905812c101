// A PostgreSQL database of the version before this one (without the catalogue's generation) is
// upgraded when it is opened, its catalogue and accounts kept; one of an unknown version is refused.
#include "StandinTestSupport.h"

#include "PgConnection.h"

#include <gtest/gtest.h>

TEST(PgStoreUpgrade, ADatabaseOfVersion2KeepsItsAnswersAndAccounts)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}, {"地球脉动.mkv", 200}, {"Planet Earth II.mkv", 300}},
                        {{QStringLiteral("user"), QStringLiteral("pass")}},
                        StoreKind::Postgres};
    const std::vector<QString> keywords{QStringLiteral("地球"), QStringLiteral("earth"), QStringLiteral("mkv")};
    std::vector<std::vector<std::string>> answers;
    for (const QString& k : keywords)
        answers.push_back(NamesFound(*OpenStore(data.Address())->Connect(), k));
    ASSERT_EQ(answers[0].size(), 2u);

    // The tables of version 2: those of this version but the generation.
    PgConnection database(data.Address().database);
    database.Exec("DROP TABLE catalogue_generation");
    database.Exec("UPDATE standin_schema SET version = 2");

    std::vector<std::string> notes;
    auto store = OpenStore(data.Address(), [&](const std::string& note) { notes.push_back(note); });
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(database.Exec("SELECT version FROM standin_schema").Int64(0, 0), 3);
    for (size_t i = 0; i < keywords.size(); ++i)
        EXPECT_EQ(NamesFound(*store->Connect(), keywords[i]), answers[i]) << keywords[i].toStdString();
    EXPECT_TRUE(store->Connect()->StoredHash(QStringLiteral("user")).has_value());

    // Opened again: nothing more to do. Imports raise the generation from now on.
    notes.clear();
    store = OpenStore(data.Address(), [&](const std::string& note) { notes.push_back(note); });
    EXPECT_TRUE(notes.empty());
    const std::int64_t generation = database.Exec("SELECT generation FROM catalogue_generation").Int64(0, 0);
    auto import = store->BeginImport();
    import->Add(QStringLiteral("地球之心.mkv"), 400, TestDataFolder::HashOf(4));
    import->Commit();
    EXPECT_EQ(database.Exec("SELECT generation FROM catalogue_generation").Int64(0, 0), generation + 1);
    EXPECT_EQ(NamesFound(*store->Connect(), QStringLiteral("地球")).size(), 3u);
}

TEST(PgStoreUpgrade, ADatabaseOfAnotherVersionIsRefusedWithAClearMessage)
{
    TestDataFolder data{{{"流浪地球.mkv", 100}}, {}, StoreKind::Postgres};
    PgConnection database(data.Address().database);
    for (const char* version : {"1", "4"}) {
        database.Exec(std::string("UPDATE standin_schema SET version = ") + version);
        try {
            OpenStore(data.Address());
            ADD_FAILURE() << "version " << version << " opened";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("is not a stand-in database of this version"), std::string::npos)
                << e.what();
        }
    }
}
