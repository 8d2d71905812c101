#pragma once
// Where the server keeps its catalogue, accounts and statistics: an SQLite database in the data
// folder (the default) or a PostgreSQL database named by URL, which several servers can share.
// Both give the same answers (see Catalogue.h for the order of search results).
#include "Catalogue.h"
#include "DataFolder.h"
#include "KeywordQuery.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The database cannot be reached (the server answers 503 and tries again on the next request).
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What --database names: a postgresql:// (or postgres://) URL, or a folder whose standin.sqlite
// is the database; empty: the data folder's own.
struct StoreAddress {
    DataFolder folder;    // the update files, and the SQLite database unless database says otherwise
    std::string database; // empty, a folder or a PostgreSQL URL

    bool IsPostgres() const;
    DataFolder SqliteFolder() const;
    // For messages: the URL without its password, or the SQLite file.
    std::string Describe() const;
};

// One connection, used by one thread at a time.
class StoreSession {
public:
    virtual ~StoreSession() = default;
    // The results from offset to offset + limit, best first.
    virtual std::vector<Resource> Search(const KeywordQuery& query, int limit, std::int64_t offset) = 0;
    virtual std::optional<Resource> Find(std::int64_t id) = 0;
    // The password hash of an account (see Accounts::Verify).
    virtual std::optional<std::string> StoredHash(const QString& name) = 0;
    // Adds the account or changes its password; true when it is new.
    virtual bool SetPassword(const QString& name, const QString& password) = 0;
    // Adds one to a statistics count and returns the new count.
    virtual std::int64_t CountStatistic(const QString& appName, const QString& type) = 0;
};

// A file as a catalogue tells duplicates: by its ed2k hash and size.
struct FileKey {
    std::string_view hashHex; // valid for the call it is given to
    std::int64_t size = 0;
};

// Additions to the catalogue in one transaction: nothing is kept unless Commit is called.
class CatalogueImport {
public:
    virtual ~CatalogueImport() = default;
    // As CatalogueWriter::Add.
    virtual std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex,
                             const std::string& link = {}) = 0;
    // Whether the catalogue (with this import's additions) holds a resource of this hash and size.
    virtual bool Holds(const std::string& hashHex, std::int64_t size) = 0;
    // Holds for each of these files, in one go where each question is a round trip to a server.
    virtual std::vector<bool> HoldsEach(const std::vector<FileKey>& files);
    virtual void Commit() = 0;
};

class CatalogueStore {
public:
    virtual ~CatalogueStore() = default;
    virtual std::unique_ptr<StoreSession> Connect() = 0;
    virtual std::unique_ptr<CatalogueImport> BeginImport() = 0;
    // Lays the catalogue out in rank order, where the store does not keep it so anyway, so that
    // a search reads the names it checks in one sweep. Locks the catalogue while it runs: init
    // calls it, before anything serves.
    virtual void LayOutInRankOrder() { }
    // Rows and index chunks that a search reads are kept for later searches, up to about this
    // many bytes in all (0: none), for the connections made from now on.
    virtual void KeepRows(size_t bytes) = 0;
};

// Creates the data folder and an empty store; refuses a store that holds a catalogue already.
std::unique_ptr<CatalogueStore> CreateStore(const StoreAddress& address);
// Opens an existing store (a database of a previous version is upgraded first; note
// tells about it).
std::unique_ptr<CatalogueStore> OpenStore(const StoreAddress& address,
                                          const std::function<void(const std::string&)>& note = {});

// Takes "--database VALUE" out of the arguments; false (with a message on standard error) when
// the option has no value.
bool TakeDatabaseOption(QStringList& args, const char* command, std::string& database);
