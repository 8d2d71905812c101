#include "DataFolder.h"

#include "Sqlite.h"

namespace {

constexpr int kSchemaVersion = 1;

// The catalogue is searched through two indexes: trigrams find any substring of three or more
// characters; the bigrams of neighbouring letters and digits find two-character words, the
// usual length of a Chinese word, which trigrams cannot. Statistics count per application name
// and type. Passwords are stored only as argon2id hashes.
constexpr const char* kSchema = R"sql(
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
)sql";

void ApplyConnectionSettings(SqliteDb& db)
{
    // WAL lets searches read while a statistics count or an account is written; NORMAL keeps
    // every commit across a crash of the server (not of the machine) without a sync per count.
    db.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    // Searches read the catalogue through a memory map shared by every connection of the
    // process, not through a copy of each page into each connection's own cache.
    db.Exec("PRAGMA mmap_size = 1073741824;");
}

} // namespace

std::unique_ptr<SqliteDb> CreateDataFolder(const DataFolder& folder)
{
    std::filesystem::create_directories(folder.root);
    std::filesystem::create_directories(folder.UpdateFolder());
    if (std::filesystem::exists(folder.Database()))
        throw SqliteError(folder.Database().string() + " already exists; choose a new folder or remove it first");
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::Create);
    ApplyConnectionSettings(*db);
    SqliteTransaction transaction(*db);
    db->Exec(kSchema);
    transaction.Commit();
    return db;
}

std::unique_ptr<SqliteDb> OpenDataFolder(const DataFolder& folder)
{
    if (!std::filesystem::is_regular_file(folder.Database()))
        throw SqliteError(folder.Database().string() + " does not exist; run init first");
    auto db = std::make_unique<SqliteDb>(folder.Database().string(), SqliteDb::Mode::ReadWrite);
    {
        SqliteStatement version = db->Prepare("PRAGMA user_version");
        if (!version.Step() || version.ColumnInt64(0) != kSchemaVersion)
            throw SqliteError(folder.Database().string() + " is not a stand-in database of this version");
    }
    ApplyConnectionSettings(*db);
    return db;
}
