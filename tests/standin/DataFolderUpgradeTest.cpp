// Data folders made by earlier versions are upgraded when opened: resources, ids, links,
// accounts and statistics kept, the search ranked (version 1: resources in id order, two
// full-text indexes; version 2: the index in the main file).
#include "Accounts.h"
#include "Catalogue.h"
#include "DataFolder.h"
#include "Sqlite.h"

#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Pads the number to 32 upper-case hex digits, so 10 gives 31 zeros and an A. The buffer's 33rd
// byte is for the terminating zero.
std::string TestHash(int n)
{
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032X", n);
    return hash;
}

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

// Writes the old tables through a bare SqliteDb, because the upgrade happens in OpenDataFolder,
// then checks the result through the search, the accounts, plain SQL and a further import.
TEST(DataFolderUpgrade, AVersion1FolderIsUpgradedOnOpenAndKeepsEverything)
{
    QTemporaryDir dir;
    const DataFolder folder{std::filesystem::path(dir.path().toStdString()) / "old"};
    // SQLite creates a database file but not the directories above it, so they have to be there
    // first.
    std::filesystem::create_directories(folder.UpdateFolder());
    {
        SqliteDb db(folder.Database().string(), SqliteDb::Mode::Create);
        db.Exec(kVersion1);
        // The account goes through the current Accounts class into the old table, so the stored
        // hash is a real one that Check can verify after the upgrade.
        Accounts(db).SetPassword(QStringLiteral("张三"), QStringLiteral("密码123"));
    }
    std::vector<std::string> notes;
    // The notes are how the test sees an upgrade: one line when work was done, none when the
    // folder was already current.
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
    // Id order would be 1, 2, 7. All three names hold the keyword as a whole word, so the shorter
    // name goes first: 6 characters for id 7, 19 for id 1 and 21 for id 2.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 1, 2}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ed2k, "ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|0123456789ABCDEF0123456789ABCDEF|/");
    // 3 GB is more than a signed 32-bit number can hold, so a narrowed size would show here.
    EXPECT_EQ(first->size, 3221225472);
    EXPECT_TRUE(Accounts(*db).Check(QStringLiteral("张三"), QStringLiteral("密码123")));
    SqliteStatement count = db->Prepare("SELECT count FROM statistics WHERE app_name = 'Quillfen'");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt64(0), 42);
    // The statement still stands on its row, and SQLite keeps the read open until it is reset or
    // finalized; dropping it ends the read before the import and the closing of the database.
    count = SqliteStatement();

    // Duplicates are told by the old links' hashes; new resources get new ids.
    {
        SqliteTransaction transaction(*db);
        CatalogueWriter writer(*db);
        // Version 1 had no hash column. The link spells this hash in upper case and the question
        // is in lower case, so letter case must not matter.
        EXPECT_TRUE(writer.Holds("0123456789abcdef0123456789abcdef", 3221225472));
        // The highest id kept is 7, so the next is 8; the gap from 3 to 6 is not filled.
        EXPECT_EQ(writer.Add(QStringLiteral("地球仪.rar"), 5, "00000000000000000000000000000008"), 8);
        writer.Finish();
        transaction.Commit();
    }
    db.reset();
    // Opened again: nothing more to upgrade.
    notes.clear();
    db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_TRUE(notes.empty());
    // The three old names and the one added above.
    EXPECT_EQ(CatalogueReader(*db).Search(ParseKeywords(QStringLiteral("地球")), 10, 0).size(), 4u);
}

namespace {

// Gives one "id link" text per hit in ranked order, so comparing two lists checks ids, links and
// order together. At most 100 hits are returned.
std::vector<std::string> SearchedLinks(SqliteDb& db, const char* keywords)
{
    std::vector<std::string> links;
    for (const Resource& r : CatalogueReader(db).Search(ParseKeywords(QString::fromUtf8(keywords)), 100, 0))
        links.push_back(std::to_string(r.id) + " " + r.ed2k);
    return links;
}

// The result of Step is not looked at, so the SQL must give a row in any case, as count(*) does
// even when nothing matches.
std::int64_t Count(SqliteDb& db, const char* sql)
{
    SqliteStatement count = db.Prepare(sql);
    count.Step();
    return count.ColumnInt64(0);
}

// Adds the resources in one transaction, in list order, so their ids follow that order. Each has
// size 1000 and no link of its own; the tests rely on that size when they ask Holds or spell out a
// link.
void AddResources(SqliteDb& db, const std::vector<std::pair<QString, std::string>>& resources)
{
    SqliteTransaction transaction(db);
    CatalogueWriter writer(db);
    for (const auto& [name, hash] : resources)
        writer.Add(name, 1000, hash);
    writer.Finish();
    transaction.Commit();
}

} // namespace

// Version 2 kept the index in the main file and every link in full. Made here from a folder of
// this version, since both hold the same rows and chunks.
TEST(DataFolderUpgrade, AVersion2FolderIsConvertedOnOpenAndAnswersAsBefore)
{
    QTemporaryDir dir;
    const DataFolder folder{std::filesystem::path(dir.path().toStdString()) / "old"};
    // The first three are held by more than 300 names each, the last by one name only, so both a
    // cut-off result and a complete one are compared.
    const char* const keywords[] = {"地球", "1080p", "mkv", "earth"};
    std::vector<std::vector<std::string>> before;
    {
        auto db = CreateDataFolder(folder);
        SqliteTransaction transaction(*db);
        CatalogueWriter writer(*db);
        writer.Add(QStringLiteral("流浪地球.2019.1080p.mkv"), 3221225472, "0123456789abcdef0123456789abcdef");
        // This link has another name than the resource and an extra h= part, so it cannot be made
        // again from name, size and hash and has to be stored.
        writer.Add(QStringLiteral("地球脉动 Planet Earth.mkv"), 1536, "00000000000000000000000000000002",
                   "ed2k://|file|Planet Earth.mkv|1536|00000000000000000000000000000002|h=ABC|/");
        // Number 2 shares its hash with the resource above but has size 2, not 1536, so no two
        // resources agree in both.
        for (int i = 0; i < 300; ++i)
            writer.Add(QStringLiteral("地球 %1 1080p.mkv").arg(i), i, TestHash(i));
        writer.Finish();
        transaction.Commit();
        for (const char* k : keywords)
            before.push_back(SearchedLinks(*db, k));
        // Turns the folder into version 2: the index tables are copied from the attached idx file
        // into main, and each empty ed2k, which stands for a link made from name, size and hash,
        // is written out in full. The version number then makes the next open convert the folder.
        db->Exec("CREATE TABLE main.index_terms(kind INTEGER NOT NULL, term TEXT NOT NULL, id INTEGER NOT NULL UNIQUE,"
                 "  count INTEGER NOT NULL, PRIMARY KEY(kind, term)) WITHOUT ROWID;"
                 "CREATE TABLE main.index_chunks(key INTEGER PRIMARY KEY, members BLOB NOT NULL);"
                 "INSERT INTO main.index_terms SELECT kind, term, id, count FROM idx.index_terms;"
                 "INSERT INTO main.index_chunks SELECT key, members FROM idx.index_chunks;"
                 "UPDATE main.resources SET ed2k = 'ed2k://|file|' || name || '|' || size || '|' || hash || '|/'"
                 "  WHERE ed2k = '';"
                 "PRAGMA main.user_version = 2;");
        EXPECT_EQ(Count(*db, "SELECT count(*) FROM main.resources WHERE ed2k = ''"), 0);
        // What a conversion that a crash cut short leaves: an index file of other contents.
        db->Exec("DELETE FROM idx.index_chunks WHERE key % 2 = 0; UPDATE idx.index_covers SET last_id = 1;");
    }
    // 302 names hold the keyword; the list stops at the limit of SearchedLinks.
    EXPECT_EQ(before[0].size(), 100u);
    EXPECT_EQ(before[3], (std::vector<std::string>{
                             "2 ed2k://|file|Planet Earth.mkv|1536|00000000000000000000000000000002|h=ABC|/"}));

    std::vector<std::string> notes;
    auto db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(folder.IndexDatabase().string()), std::string::npos) << notes[0];
    // Half of the chunks in the index file were deleted above, so equal answers show that the
    // conversion replaced its contents from the main file and did not carry on with what it found.
    for (size_t i = 0; i < std::size(keywords); ++i)
        EXPECT_EQ(SearchedLinks(*db, keywords[i]), before[i]) << keywords[i];
    // The index tables must be gone from the main file, not just copied out of it.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM main.sqlite_schema WHERE name LIKE 'index%'"), 0);
    // Only the link that the name, size and hash do not make is kept.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM main.resources WHERE ed2k <> ''"), 1);
    const std::optional<Resource> first = CatalogueReader(*db).Find(1);
    ASSERT_TRUE(first);
    // The row now stores no link, so Find puts it together from name, size and hash. The hash was
    // given in lower case and comes out in upper case.
    EXPECT_EQ(first->ed2k, "ed2k://|file|流浪地球.2019.1080p.mkv|3221225472|0123456789ABCDEF0123456789ABCDEF|/");

    db.reset();
    notes.clear();
    db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(SearchedLinks(*db, "earth"), before[3]);
}

// An import commits the resources first and the index second; a crash between the two leaves
// rows that the index lacks, which the next open removes as the unfinished import they are.
TEST(DataFolderUpgrade, AnImportCutShortBetweenItsTwoFilesIsRolledBackOnOpen)
{
    QTemporaryDir dir;
    const DataFolder folder{std::filesystem::path(dir.path().toStdString()) / "data"};
    const std::filesystem::path saved = folder.root / "index-before.sqlite";
    {
        auto db = CreateDataFolder(folder);
        AddResources(*db, {{QStringLiteral("地球.mkv"), TestHash(1)}, {QStringLiteral("地球仪.rar"), TestHash(2)}});
    }
    // Copied after the block above has closed the database, so the copy is not taken from a file
    // in use. It covers ids 1 and 2.
    std::filesystem::copy_file(folder.IndexDatabase(), saved);
    {
        auto db = OpenDataFolder(folder);
        AddResources(*db, {{QStringLiteral("地球脉动.mkv"), TestHash(3)}, {QStringLiteral("小地球.txt"), TestHash(4)}});
        // Four hits prove that the second import reached both files before the index is put back.
        EXPECT_EQ(SearchedLinks(*db, "地球").size(), 4u);
    }
    // The index file as it was before the second import committed there.
    std::filesystem::copy_file(saved, folder.IndexDatabase(), std::filesystem::copy_options::overwrite_existing);

    std::vector<std::string> notes;
    auto db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    ASSERT_EQ(notes.size(), 1u);
    // The index put back covers ids up to 2, so rows 3 and 4 of the main file are the unfinished
    // import.
    EXPECT_NE(notes[0].find("ids above 2"), std::string::npos) << notes[0];
    EXPECT_EQ(SearchedLinks(*db, "地球").size(), 2u);
    // Looked up by id and not by a keyword: the row itself must be gone, not merely missing from
    // the index.
    EXPECT_FALSE(CatalogueReader(*db).Find(3));
    {
        SqliteTransaction transaction(*db);
        CatalogueWriter writer(*db);
        // The removed resource no longer counts as a duplicate, so the import can be repeated, and
        // it gets id 3 again because 2 is the highest id left.
        EXPECT_FALSE(writer.Holds(TestHash(3), 1000));
        EXPECT_EQ(writer.Add(QStringLiteral("地球脉动.mkv"), 1000, TestHash(3)), 3);
        writer.Finish();
        transaction.Commit();
    }
    EXPECT_EQ(SearchedLinks(*db, "地球脉动").size(), 1u);
    db.reset();
    notes.clear();
    db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_TRUE(notes.empty());
}

// The main file from before an import beside the index from after it (files put back from two
// moments): the index names rows that are not there, which fails searches and whose ranks the
// next import would give to other rows. The open makes the index anew from the rows held.
TEST(DataFolderUpgrade, AnIndexCoveringRowsTheMainFileLacksIsMadeAnewOnOpen)
{
    QTemporaryDir dir;
    const DataFolder folder{std::filesystem::path(dir.path().toStdString()) / "data"};
    const std::filesystem::path saved = folder.root / "main-before.sqlite";
    // The h= part makes this a link that must be stored. Making the index anew must leave it as it
    // is, which the comparison with the earlier answers checks.
    const std::string storedLink =
        "ed2k://|file|地球仪.rar|1000|" + TestHash(2) + "|h=ABCDEFGHIJKLMNOPQRSTUVWXYZ234567|/";
    std::vector<std::string> before;
    {
        auto db = CreateDataFolder(folder);
        SqliteTransaction transaction(*db);
        CatalogueWriter writer(*db);
        writer.Add(QStringLiteral("地球.mkv"), 1000, TestHash(1));
        writer.Add(QStringLiteral("地球仪.rar"), 1000, TestHash(2), storedLink);
        writer.Add(QStringLiteral("Earth 地球.avi"), 1000, TestHash(5));
        writer.Finish();
        transaction.Commit();
        before = SearchedLinks(*db, "地球");
    }
    ASSERT_EQ(before.size(), 3u);
    // The main file is saved with ids 1 to 3. The next import adds 4 and 5 to both files, and
    // putting this copy back leaves an index that names two rows too many.
    std::filesystem::copy_file(folder.Database(), saved);
    {
        auto db = OpenDataFolder(folder);
        AddResources(*db, {{QStringLiteral("地球脉动.mkv"), TestHash(3)}, {QStringLiteral("小地球.txt"), TestHash(4)}});
        EXPECT_EQ(SearchedLinks(*db, "地球").size(), 5u);
    }
    std::filesystem::copy_file(saved, folder.Database(), std::filesystem::copy_options::overwrite_existing);
    {
        // What a search meets in these files as they are.
        SqliteDb raw(folder.Database().string(), SqliteDb::Mode::ReadWrite);
        // OpenDataFolder would repair the files, so the index is attached by hand, under the name
        // idx that the search expects.
        SqliteStatement attach = raw.Prepare("ATTACH DATABASE ?1 AS idx");
        attach.Bind(1, folder.IndexDatabase().string());
        attach.Run();
        // The index leads the search to ids 4 and 5, which have no rows, and that is an error, not
        // a shorter result. The block then closes both files before the repairing open.
        EXPECT_THROW(SearchedLinks(raw, "地球"), SqliteError);
    }

    std::vector<std::string> notes;
    auto db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    ASSERT_EQ(notes.size(), 1u);
    // The note gives both ends of the mismatch: the index reaches id 5, while the main file has
    // nothing above 3.
    EXPECT_NE(notes[0].find("up to id 5, but"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("ids above 3"), std::string::npos) << notes[0];
    EXPECT_EQ(SearchedLinks(*db, "地球"), before);
    EXPECT_EQ(SearchedLinks(*db, "earth"),
              std::vector<std::string>{"3 ed2k://|file|Earth 地球.avi|1000|" + TestHash(5) + "|/"});
    // Ids 1 and 3 have links that can be made from their fields; only id 2 keeps a stored one.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM main.resources WHERE ed2k = ''"), 2);
    // The new row takes id 4, which the old index also used. Exactly one hit for its name, and
    // four for the shared word, show that no old entries for 4 and 5 remain.
    AddResources(*db, {{QStringLiteral("地球脉动.mkv"), TestHash(3)}});
    EXPECT_EQ(SearchedLinks(*db, "地球脉动"),
              std::vector<std::string>{"4 ed2k://|file|地球脉动.mkv|1000|" + TestHash(3) + "|/"});
    EXPECT_EQ(SearchedLinks(*db, "地球").size(), 4u);
    db.reset();
    notes.clear();
    db = OpenDataFolder(folder, [&](const std::string& line) { notes.push_back(line); });
    EXPECT_TRUE(notes.empty());
}
