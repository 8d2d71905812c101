// A data folder made by the previous version (schema 1: resources in id order, two full-text
// indexes) is upgraded when opened: resources, ids, links, accounts and statistics kept, the
// search ranked.
#include "Accounts.h"
#include "Catalogue.h"
#include "DataFolder.h"
#include "Sqlite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The schema and rows as version 1 wrote them.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE resources(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  size INTEGER NOT NULL CHECK(size >= 0),
  ed2k TEXT NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('video', 'music', 'other')));
CREATE VIRTUAL TABLE resource_trigrams USING fts5(name, content='resources', content_rowid='id', tokenize='trigram');
CREATE VIRTUAL TABLE resource_bigrams USING fts5(grams, content='', detail=none, tokenize='unicode61 remove_diacritics 0');
CREATE TABLE accounts(
  name TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL);
CREATE TABLE statistics(
  app_name TEXT NOT NULL,
  tongji_type TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(app_name, tongji_type));
PRAGMA user_version = 1;
INSERT INTO resources VALUES(1, '流浪地球.2019.1080p.mkv', 3221225472,
  'ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|0123456789ABCDEF0123456789ABCDEF|/', 'video');
INSERT INTO resources VALUES(2, '地球脉动 Planet Earth.mkv', 1536,
  'ed2k://|file|地球脉动 Planet Earth.mkv|1536|00000000000000000000000000000002|/', 'video');
INSERT INTO resources VALUES(7, '地球.txt', 7, 'ed2k://|file|地球.txt|7|00000000000000000000000000000007|/', 'other');
INSERT INTO resource_trigrams(rowid, name) SELECT id, name FROM resources;
INSERT INTO resource_bigrams(rowid, grams) VALUES(1, '流浪 浪地 地球'), (2, '地球 球脉 脉动'), (7, '地球');
INSERT INTO statistics VALUES('Quillfen', '1', 42);
)sql";

} // namespace

// Builds a schema 1 database by hand, opens it through OpenDataFolder and compares what the
// readers return with the rows put in. Then it adds a resource to the upgraded catalogue and opens
// the folder a second time, which must find nothing left to upgrade. Each stage closes its
// connection or statement before the next one begins.
TEST(DataFolderUpgrade, AVersion1FolderIsUpgradedOnOpenAndKeepsEverything)
{
    QTemporaryDir dir;
    const DataFolder folder{std::filesystem::path(dir.path().toStdString()) / "old"};
    // SQLite creates a database file but not the folder it lies in, so the folders have to exist
    // before the database is opened.
    std::filesystem::create_directories(folder.UpdateFolder());
    {
        // The block closes this connection before OpenDataFolder opens the same file. The schema
        // must be run before SetPassword, which needs the accounts table.
        SqliteDb db(folder.Database().string(), SqliteDb::Mode::Create);
        db.Exec(kVersion1);
        Accounts(db).SetPassword(QStringLiteral("张三"), QStringLiteral("密码123"));
    }
    std::vector<std::string> notes;
    auto db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("3 resources"), std::string::npos) << notes[0];

    std::vector<std::int64_t> ids;
    std::optional<Resource> first;
    {
        CatalogueReader reader(*db);
        for (const Resource& r : reader.Search(ParseKeywords(QStringLiteral("地球")), 10, 0))
            ids.push_back(r.id);
        first = reader.Find(1);
    }
    // Shorter names come first: 地球.txt has 6 characters, the others 19 and 21. In the id order of
    // schema 1 the answer would have been 1, 2, 7, so this also shows that the ranking was built.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 1, 2}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ed2k, "ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|0123456789ABCDEF0123456789ABCDEF|/");
    EXPECT_EQ(first->size, 3221225472);
    EXPECT_TRUE(Accounts(*db).Check(QStringLiteral("张三"), QStringLiteral("密码123")));
    SqliteStatement count = db->Prepare("SELECT count FROM statistics WHERE app_name = 'Quillfen'");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 42);
    // The SELECT was stepped to its row but not to its end. Assigning an empty statement lets go
    // of it before the same connection is written to and later closed.
    count = SqliteStatement();

    // Duplicates are told by the old links' hashes; new resources get new ids.
    {
        SqliteTransaction transaction(*db);
        CatalogueWriter writer(*db);
        // The old link has this hash in capitals, so the comparison must ignore case.
        EXPECT_TRUE(writer.Holds("0123456789abcdef0123456789abcdef", 3221225472));
        // The highest old id is 7, so the new one is 8; the gap from 3 to 6 is not filled.
        EXPECT_EQ(writer.Add(QStringLiteral("地球仪.rar"), 5, "00000000000000000000000000000008"), 8);
        // Finish comes before Commit so that whatever it writes belongs to the same transaction as
        // the added row.
        writer.Finish();
        transaction.Commit();
    }
    db.reset();
    // Opened again: nothing more to upgrade.
    notes.clear();
    db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_TRUE(notes.empty());
    // The three old resources and 地球仪.rar, so the added name was indexed too.
    EXPECT_EQ(CatalogueReader(*db).Search(ParseKeywords(QStringLiteral("地球")), 10, 0).size(), 4u);
}
