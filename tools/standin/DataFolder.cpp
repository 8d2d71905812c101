#include "DataFolder.h"

#include "Catalogue.h"
#include "Sqlite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSchemaVersion = 3;

// resources: one row per resource, kept in rank order (see Catalogue.h); the id is the public
// number of its detail page, the hash and size tell duplicates; ed2k is the link to serve, empty
// where it is Ed2kLink of the name, size and hash (nearly always), which a search then makes.
// Statistics count per application name and type. Passwords are stored only as argon2id hashes.
constexpr const char* kResourcesSchema = R"sql(
CREATE TABLE resources(
  rank INTEGER PRIMARY KEY,
  id INTEGER NOT NULL UNIQUE,
  name TEXT NOT NULL,
  size INTEGER NOT NULL CHECK(size >= 0),
  hash TEXT NOT NULL,
  ed2k TEXT NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('video', 'music', 'other')));
CREATE INDEX resources_by_file ON resources(hash, size);
)sql";

// The index (CatalogueIndex.h) lives in a file of its own, attached as "idx": SQLite maps at
// most 2 GB of each file, and a search reads the index and the resources' rows, so that two
// files of a large catalogue are mapped where one would be read page by page into each
// connection's cache. index_covers holds the greatest resource id that the index covers: an
// import commits the resources before the index, the first on the disk before the second begins
// (SyncCommitsInOrder), so after a crash or a power loss between the two the rows that the index
// lacks are those of that import, which never finished. The index file's user_version is its
// generation, which changes whenever the index is made anew (and terms get other numbers).
constexpr const char* kIndexSchema = R"sql(
CREATE TABLE IF NOT EXISTS idx.index_terms(
  kind INTEGER NOT NULL,
  term TEXT NOT NULL,
  id INTEGER NOT NULL UNIQUE,
  count INTEGER NOT NULL,
  PRIMARY KEY(kind, term)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS idx.index_chunks(
  key INTEGER PRIMARY KEY,
  members BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS idx.index_covers(
  last_id INTEGER NOT NULL);
INSERT INTO idx.index_covers SELECT 0 WHERE NOT EXISTS(SELECT 1 FROM idx.index_covers);
)sql";

// The index as version 2 kept it, in the main file.
constexpr const char* kVersion2IndexSchema = R"sql(
CREATE TABLE index_terms(
  kind INTEGER NOT NULL,
  term TEXT NOT NULL,
  id INTEGER NOT NULL UNIQUE,
  count INTEGER NOT NULL,
  PRIMARY KEY(kind, term)) WITHOUT ROWID;
CREATE TABLE index_chunks(
  key INTEGER PRIMARY KEY,
  members BLOB NOT NULL);
)sql";

// The main file's pages of 16 KB hold the rows of some 150 resources. The index's pages of
// 32 KB hold three chunks of 8 KB (a bitmap) each, which a search reads in place; pages of
// 16 KB would hold only one.
constexpr const char* kPageSize = "PRAGMA main.page_size = 16384;";
constexpr const char* kIndexPageSize = "PRAGMA idx.page_size = 32768;";

constexpr const char* kOtherSchema = R"sql(
CREATE TABLE accounts(
  name TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL);
CREATE TABLE statistics(
  app_name TEXT NOT NULL,
  tongji_type TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(app_name, tongji_type));
)sql";

std::int64_t SchemaVersion(SqliteDb& db)
{
    SqliteStatement version = db.Prepare("PRAGMA main.user_version");
    return version.Step() ? version.ColumnInt64(0) : 0;
}

std::int64_t Single(SqliteDb& db, const char* sql)
{
    SqliteStatement statement = db.Prepare(sql);
    return statement.Step() ? statement.ColumnInt64(0) : 0;
}

void Note(const std::function<void(const std::string&)>& note, const std::string& message)
{
    if (note)
        note(message);
    else
        std::cerr << message << std::endl;
}

// Makes an empty file that only the owner may read (SQLite gives its journal files the same
// mode); false when it exists already.
bool CreatePrivateFile(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        if (errno == EEXIST)
            return false;
        throw SqliteError("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    ::close(file);
    return true;
}

void ApplyConnectionSettings(SqliteDb& db)
{
    // WAL lets searches read while a statistics count or an account is written; NORMAL keeps
    // every commit across a crash of the server (not of the machine) without a sync per count.
    db.Exec("PRAGMA main.journal_mode = WAL; PRAGMA main.synchronous = NORMAL;");
    // Searches read the catalogue through a memory map shared by every connection of the
    // process, not through a copy of each page into each connection's own cache: as much of
    // each file as SQLite maps (2 GB: the index of some 15 million resources, their rows,
    // which come first in the file, of some 20 million).
    db.Exec("PRAGMA main.mmap_size = 2147418112;");
}

enum class Sync { Normal, Full };

void SetSynchronous(SqliteDb& db, Sync sync)
{
    db.Exec(sync == Sync::Full ? "PRAGMA main.synchronous = FULL; PRAGMA idx.synchronous = FULL;"
                               : "PRAGMA main.synchronous = NORMAL; PRAGMA idx.synchronous = NORMAL;");
}

void AttachIndex(SqliteDb& db, const DataFolder& folder)
{
    SqliteStatement attach = db.Prepare("ATTACH DATABASE ?1 AS idx");
    attach.Bind(1, folder.IndexDatabase().string());
    attach.Run();
    // The page size takes hold only in a file that is still empty.
    db.Exec(kIndexPageSize);
    db.Exec("PRAGMA idx.journal_mode = WAL; PRAGMA idx.synchronous = NORMAL; PRAGMA idx.mmap_size = 2147418112;");
}

// Version 1 kept the resources in id order with two full-text indexes (trigrams and bigrams)
// and searched in that order. Its accounts and statistics carry over as they are; the
// catalogue is copied into the rank order and indexed anew (in the layout of version 2), ids
// and links kept.
void UpgradeFromVersion1(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    SqliteStatement count = db.Prepare("SELECT count(*) FROM main.resources");
    count.Step();
    Note(note, "Upgrading the catalogue of " + folder.Database().string() + " (" + std::to_string(count.ColumnInt64(0))
                   + " resources) to this version's index; this happens once.");
    count = SqliteStatement();
    SqliteTransaction transaction(db);
    if (SchemaVersion(db) != 1) // another process upgraded it meanwhile
        return;
    db.Exec("DROP TABLE main.resource_trigrams; DROP TABLE main.resource_bigrams;"
            "ALTER TABLE main.resources RENAME TO resources_version1;");
    db.Exec(kResourcesSchema);
    db.Exec(kVersion2IndexSchema);
    RebuildCatalogue(db, "resources_version1", RebuildFrom::Links);
    db.Exec("DROP TABLE main.resources_version1; PRAGMA main.user_version = 2;");
    transaction.Commit();
}

// Version 2 kept the index in the main file and every link in full. The index moves to its own
// file in two steps, each committed on its own: the index file is filled from the main one,
// then the main file drops its copy and the links that the rows tell. A crash after the first
// leaves a database of version 2, whose upgrade then starts again from a new index file.
void UpgradeFromVersion2(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    Note(note, "Moving the index of " + folder.Database().string() + " into " + folder.IndexDatabase().string()
                   + "; this happens once.");
    // Each step unless another process has upgraded the folder meanwhile.
    auto step = [&db](const char* sql) {
        SqliteTransaction transaction(db);
        if (SchemaVersion(db) != 2)
            return false;
        db.Exec(sql);
        transaction.Commit();
        return true;
    };
    if (!step("DELETE FROM idx.index_terms; DELETE FROM idx.index_chunks; DELETE FROM idx.index_covers;"
              "INSERT INTO idx.index_terms SELECT kind, term, id, count FROM main.index_terms;"
              "INSERT INTO idx.index_chunks SELECT key, members FROM main.index_chunks ORDER BY key;"
              "INSERT INTO idx.index_covers SELECT coalesce(max(id), 0) FROM main.resources;")
        || !step("DROP TABLE main.index_terms; DROP TABLE main.index_chunks;"
                 "UPDATE main.resources SET ed2k = '' "
                 "WHERE ed2k = 'ed2k://|file|' || name || '|' || size || '|' || hash || '|/';"
                 "PRAGMA main.user_version = 3;"))
        return;
    // Giving the freed pages back takes a rewrite of the file, which needs it to be open nowhere
    // else; without it everything works, the file is only larger.
    try {
        db.Exec("VACUUM main;");
    } catch (const SqliteError&) {
    }
}

// Makes the index file and its tables where they are missing (a new folder, one of version 2,
// or one whose upgrade a crash cut short) and attaches it.
void CreateIndexDatabase(SqliteDb& db, const DataFolder& folder)
{
    CreatePrivateFile(folder.IndexDatabase());
    AttachIndex(db, folder);
    SqliteTransaction transaction(db);
    db.Exec(kIndexSchema);
    transaction.Commit();
}

constexpr const char* kLastRow = "SELECT coalesce(max(id), 0) FROM main.resources";
constexpr const char* kCovered = "SELECT coalesce(max(last_id), 0) FROM idx.index_covers";

// After a crash between the two commits of an import (see kIndexSchema), the rows that the index
// lacks are dropped: that import is rolled back as a whole.
void RollBackUnindexedRows(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    // Checked again with the catalogue locked: an import may have been between its commits.
    SqliteTransaction transaction(db);
    const std::int64_t covered = Single(db, kCovered);
    if (Single(db, kLastRow) <= covered)
        return;
    SqliteStatement drop = db.Prepare("DELETE FROM main.resources WHERE id > ?1");
    drop.Bind(1, covered);
    drop.Run();
    transaction.Commit();
    Note(note, "The last import into " + folder.Database().string()
                   + " ended before its index was written; its resources (those with ids above "
                   + std::to_string(covered) + ") were removed. Import them again.");
}

// An index that covers more resources than the main file holds names rows that are not there,
// whose ranks later imports would give to other rows. Commits in order (SyncCommitsInOrder)
// leave no such pair of files after a crash or a power loss; files put back from different
// moments (a copy or backup of one file of the two) do. The index is made anew from the rows
// that are there, in id order as imports added them: ids, links and the order of answers kept.
void RebuildIndexFromRows(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    SqliteTransaction transaction(db);
    const std::int64_t covered = Single(db, kCovered);
    const std::int64_t lastRow = Single(db, kLastRow);
    if (covered <= lastRow)
        return;
    Note(note, "The index " + folder.IndexDatabase().string() + " covers resources up to id " + std::to_string(covered)
                   + ", but " + folder.Database().string() + " holds them only up to id " + std::to_string(lastRow)
                   + " (the two files are not of the same moment); the index is made anew from the resources held."
                     " Resources with ids above "
                   + std::to_string(lastRow) + ", if any were imported, are lost: import them again.");
    db.Exec("DROP INDEX main.resources_by_file;"
            "ALTER TABLE main.resources RENAME TO resources_unindexed;"
            "DELETE FROM idx.index_terms; DELETE FROM idx.index_chunks; UPDATE idx.index_covers SET last_id = 0;");
    db.Exec(kResourcesSchema);
    RebuildCatalogue(db, "resources_unindexed", RebuildFrom::RowsWithHash);
    db.Exec("DROP TABLE main.resources_unindexed;");
    // Servers running meanwhile keep chunks under terms' numbers, which are others now.
    db.Exec(("PRAGMA idx.user_version = " + std::to_string(Single(db, "PRAGMA idx.user_version") + 1)).c_str());
    transaction.Commit();
}

// The two files as an import leaves them: the index covers exactly the rows.
void MatchIndexAndRows(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    const std::int64_t lastRow = Single(db, kLastRow);
    const std::int64_t covered = Single(db, kCovered);
    if (lastRow == covered)
        return;
    SetSynchronous(db, Sync::Full);
    if (lastRow > covered)
        RollBackUnindexedRows(db, folder, note);
    else
        RebuildIndexFromRows(db, folder, note);
    SetSynchronous(db, Sync::Normal);
}

} // namespace

void SyncCommitsInOrder(SqliteDb& db)
{
    SetSynchronous(db, Sync::Full);
}

std::unique_ptr<SqliteDb> CreateDataFolder(const DataFolder& folder)
{
    // The database holds the accounts' password hashes: a folder made here is the owner's
    // alone, and so are the database's files.
    if (std::filesystem::create_directories(folder.root))
        std::filesystem::permissions(folder.root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    std::filesystem::create_directories(folder.UpdateFolder());
    if (std::filesystem::exists(folder.Database()) || !CreatePrivateFile(folder.Database()))
        throw SqliteError(folder.Database().string() + " already exists; choose a new folder or remove it first");
    // An index file without its database is what a crash of an earlier init left.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(folder.IndexDatabase().string() + suffix);
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::Create);
    db->Exec(kPageSize);
    ApplyConnectionSettings(*db);
    CreateIndexDatabase(*db, folder);
    SqliteTransaction transaction(*db);
    db->Exec(kResourcesSchema);
    db->Exec(kOtherSchema);
    db->Exec("PRAGMA main.user_version = 3;");
    transaction.Commit();
    return db;
}

std::unique_ptr<SqliteDb> OpenDataFolder(const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    if (!std::filesystem::is_regular_file(folder.Database()))
        throw SqliteError(folder.Database().string() + " does not exist; run init first");
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::ReadWrite);
    ApplyConnectionSettings(*db);
    std::int64_t version = SchemaVersion(*db);
    if (version < 1 || version > kSchemaVersion)
        throw SqliteError(folder.Database().string() + " is not a stand-in database of this version");
    if (version < kSchemaVersion) {
        CreateIndexDatabase(*db, folder);
        SyncCommitsInOrder(*db);
        const bool fromVersion1 = version == 1;
        if (fromVersion1) {
            UpgradeFromVersion1(*db, folder, note);
            version = SchemaVersion(*db);
        }
        // The note of version 1's upgrade tells of this step too.
        if (version == 2)
            UpgradeFromVersion2(*db, folder, fromVersion1 ? [](const std::string&) {} : note);
        SetSynchronous(*db, Sync::Normal);
        return db;
    }
    if (!std::filesystem::is_regular_file(folder.IndexDatabase()))
        throw SqliteError(folder.IndexDatabase().string() + " is missing; the catalogue cannot be searched without it");
    AttachIndex(*db, folder);
    MatchIndexAndRows(*db, folder, note);
    return db;
}

std::unique_ptr<SqliteDb> LayOutDataFolder(std::unique_ptr<SqliteDb> db, const DataFolder& folder)
{
    struct File {
        const char* schema;
        const char* pageSize; // VACUUM INTO gives the new file the page size last asked for
        std::filesystem::path path;
        std::filesystem::path fresh;
    };
    const File files[] = {{"main", kPageSize, folder.Database(), folder.Database().string() + ".new"},
                          {"idx", kIndexPageSize, folder.IndexDatabase(), folder.IndexDatabase().string() + ".new"}};
    auto removeFresh = [&] {
        for (const File& f : files)
            std::filesystem::remove(f.fresh);
    };
    removeFresh();
    try {
        for (const File& f : files) {
            CreatePrivateFile(f.fresh);
            db->Exec(f.pageSize);
            SqliteStatement vacuum = db->Prepare(std::string("VACUUM ") + f.schema + " INTO ?1");
            vacuum.Bind(1, f.fresh.string());
            vacuum.Run();
        }
    } catch (...) {
        removeFresh();
        throw;
    }
    db.reset();
    // The last connection to close folds the write-ahead logs into the files and removes them;
    // a log that stays tells of another connection, which must not lose its files.
    bool inUse = false;
    for (const File& f : files)
        inUse |= std::filesystem::exists(f.path.string() + "-wal");
    if (inUse) {
        removeFresh();
    } else {
        for (const File& f : files) {
            std::filesystem::remove(f.path.string() + "-shm");
            std::filesystem::rename(f.fresh, f.path);
        }
    }
    return OpenDataFolder(folder);
}

std::string DataFolderExposure(const DataFolder& folder)
{
    std::string warning;
    std::error_code error;
    if (!std::filesystem::exists(folder.Database(), error))
        return warning;
    for (const std::filesystem::path& path : {folder.root, folder.Database()}) {
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 0077) == 0)
            continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        const bool isFolder = S_ISDIR(status.st_mode);
        warning += std::string(warning.empty() ? "" : "; ") + "warning: " + path.string()
                   + " is open to other users (mode " + mode + ") and holds the accounts' password hashes: chmod "
                   + (isFolder ? "700 " : "600 ") + path.string();
    }
    return warning;
}
