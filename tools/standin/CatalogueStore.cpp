/*
 * Picks the database behind the catalogue from one string: a PostgreSQL URL leads to a PgStore,
 * anything else to an SqliteStore. The command line fills that string, and CreateStore or
 * OpenStore then prepares or checks the database before building the store over it.
 */
#include "CatalogueStore.h"

#include "PgStore.h"
#include "SqliteStore.h"

#include <QStringList>

#include <iostream>

bool StoreAddress::IsPostgres() const
{
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

DataFolder StoreAddress::SqliteFolder() const
{
    // Made absolute, so a later change of working directory does not move the database.
    return database.empty() ? folder : DataFolder{std::filesystem::absolute(database)};
}

std::string StoreAddress::Describe() const
{
    return IsPostgres() ? PgUrlForMessages(database) : SqliteFolder().Database().string();
}

// Answers line up with files by index, duplicates included; each costs one Holds call.
std::vector<bool> CatalogueImport::HoldsEach(const std::vector<FileKey>& files)
{
    std::vector<bool> held;
    held.reserve(files.size());
    for (const FileKey& file : files)
        held.push_back(Holds(std::string(file.hashHex), file.size));
    return held;
}

std::unique_ptr<CatalogueStore> CreateStore(const StoreAddress& address)
{
    if (!address.IsPostgres()) {
        const DataFolder sqlite = address.SqliteFolder();
        auto db = CreateDataFolder(sqlite);
        // The update folder stays under address.folder even when the database lives elsewhere.
        // Paths are compared as text, so two spellings of one folder also get here, where creating
        // an existing directory does nothing.
        if (sqlite.root != address.folder.root)
            std::filesystem::create_directories(address.folder.UpdateFolder());
        return std::make_unique<SqliteStore>(sqlite, std::move(db));
    }
    std::filesystem::create_directories(address.folder.UpdateFolder());
    PgStore::CreateSchema(address.database);
    return std::make_unique<PgStore>(address.database);
}

std::unique_ptr<CatalogueStore> OpenStore(const StoreAddress& address,
                                          const std::function<void(const std::string&)>& note)
{
    if (!address.IsPostgres()) {
        const DataFolder sqlite = address.SqliteFolder();
        return std::make_unique<SqliteStore>(sqlite, OpenDataFolder(sqlite, note));
    }
    PgStore::CheckSchema(address.database, note);
    return std::make_unique<PgStore>(address.database);
}

bool TakeDatabaseOption(QStringList& args, const char* command, std::string& database)
{
    const qsizetype at = args.indexOf(QStringLiteral("--database"));
    if (at < 0)
        return true;
    // An empty value is refused because SqliteFolder would take it as no database given.
    if (at + 1 >= args.size() || args[at + 1].isEmpty()) {
        std::cerr << "quillfen-standin " << command
                  << ": --database takes a postgresql:// URL or the folder of an SQLite database\n";
        return false;
    }
    database = args[at + 1].toStdString();
    // Removes option and value together: "--database", "x", "5" leaves "5" for the caller.
    args.remove(at, 2);
    return true;
}
