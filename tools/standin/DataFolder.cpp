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

constexpr int kSchemaVersion = 2;

// resources: one row per resource, kept in rank order (see Catalogue.h); the id is the public
// number of its detail page, the hash and size tell duplicates. index_terms and index_chunks:
// the index (CatalogueIndex.h). Statistics count per application name and type. Passwords are stored
// only as argon2id hashes.
constexpr const char* kCatalogueSchema = R"sql(
CREATE TABLE resources(
  rank INTEGER PRIMARY KEY,
  id INTEGER NOT NULL UNIQUE,
  name TEXT NOT NULL,
  size INTEGER NOT NULL CHECK(size >= 0),
  hash TEXT NOT NULL,
  ed2k TEXT NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('video', 'music', 'other')));
CREATE INDEX resources_by_file ON resources(hash, size);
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

// Pages of 16 KB hold a chunk of 8 KB in the page itself, which a search then reads in place.
constexpr const char* kPageSize = "PRAGMA page_size = 16384;";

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
    SqliteStatement version = db.Prepare("PRAGMA user_version");
    return version.Step() ? version.ColumnInt64(0) : 0;
}

// Version 1 kept the resources in id order with two full-text indexes (trigrams and bigrams)
// and searched in that order. Its accounts and statistics carry over as they are; the
// catalogue is copied into the rank order and indexed anew, ids and links kept.
void UpgradeFromVersion1(SqliteDb& db, const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    SqliteStatement count = db.Prepare("SELECT count(*) FROM resources");
    count.Step();
    const std::string message = "Upgrading the catalogue of " + folder.Database().string() + " ("
                                + std::to_string(count.ColumnInt64(0))
                                + " resources) to this version's index; this happens once.";
    if (note)
        note(message);
    else
        std::cerr << message << std::endl;
    count = SqliteStatement();
    SqliteTransaction transaction(db);
    if (SchemaVersion(db) != 1) // another process upgraded it meanwhile
        return;
    db.Exec("DROP TABLE resource_trigrams; DROP TABLE resource_bigrams;"
            "ALTER TABLE resources RENAME TO resources_version1;");
    db.Exec(kCatalogueSchema);
    RebuildCatalogue(db, "resources_version1");
    db.Exec("DROP TABLE resources_version1; PRAGMA user_version = 2;");
    transaction.Commit();
    // The larger pages take a rewrite of the file, which needs it to be open nowhere else;
    // without them everything works, only a little slower.
    try {
        db.Exec("PRAGMA journal_mode = DELETE;");
        db.Exec(kPageSize);
        db.Exec("VACUUM;");
    } catch (const SqliteError&) {
    }
    db.Exec("PRAGMA journal_mode = WAL;");
}

void ApplyConnectionSettings(SqliteDb& db)
{
    // WAL lets searches read while a statistics count or an account is written; NORMAL keeps
    // every commit across a crash of the server (not of the machine) without a sync per count.
    db.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    // Searches read the catalogue through a memory map shared by every connection of the
    // process, not through a copy of each page into each connection's own cache: as much of the
    // file as SQLite maps (2 GB, a catalogue of some 4 million resources).
    db.Exec("PRAGMA mmap_size = 2147418112;");
}

} // namespace

std::unique_ptr<SqliteDb> CreateDataFolder(const DataFolder& folder)
{
    // The database holds the accounts' password hashes: a folder made here is the owner's
    // alone, and so is the database file (SQLite gives its journal files the same mode).
    if (std::filesystem::create_directories(folder.root))
        std::filesystem::permissions(folder.root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    std::filesystem::create_directories(folder.UpdateFolder());
    if (std::filesystem::exists(folder.Database()))
        throw SqliteError(folder.Database().string() + " already exists; choose a new folder or remove it first");
    const int file = ::open(folder.Database().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        throw SqliteError("cannot create " + folder.Database().string() + ": " + std::strerror(errno));
    ::close(file);
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::Create);
    db->Exec(kPageSize);
    ApplyConnectionSettings(*db);
    SqliteTransaction transaction(*db);
    db->Exec(kCatalogueSchema);
    db->Exec(kOtherSchema);
    db->Exec("PRAGMA user_version = 2;");
    transaction.Commit();
    return db;
}

std::unique_ptr<SqliteDb> OpenDataFolder(const DataFolder& folder, const std::function<void(const std::string&)>& note)
{
    if (!std::filesystem::is_regular_file(folder.Database()))
        throw SqliteError(folder.Database().string() + " does not exist; run init first");
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::ReadWrite);
    ApplyConnectionSettings(*db);
    const std::int64_t version = SchemaVersion(*db);
    if (version == 1)
        UpgradeFromVersion1(*db, folder, note);
    else if (version != kSchemaVersion)
        throw SqliteError(folder.Database().string() + " is not a stand-in database of this version");
    return db;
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
