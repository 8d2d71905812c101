#pragma once
// The catalogue of resources: adding (init and tests) and searching (the server). Search results
// come in catalogue order, the order of the ids: init writes its sample catalogue best-known
// resources first, so that order is the ranking.
#include "KeywordQuery.h"
#include "Sqlite.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct Resource {
    std::int64_t id = 0;
    std::string name; // UTF-8
    std::int64_t size = 0;
    std::string ed2k;
};

// "video", "music" or "other", from the extension of the name, as the client sorts tiles.
const char* ResourceKind(const QString& name);

// The link of the form ed2k://|file|NAME|SIZE|HASH|/.
std::string Ed2kLink(const QString& name, std::int64_t size, const std::string& hashHex);

class CatalogueWriter {
public:
    explicit CatalogueWriter(SqliteDb& db);
    // Adds one resource and returns its id. The name must be non-empty and hold neither "|" nor
    // control characters; the hash is 32 hexadecimal digits. Throws std::invalid_argument.
    std::int64_t Add(const QString& name, std::int64_t size, const std::string& hashHex);

private:
    SqliteDb& db_;
    SqliteStatement insertResource_;
    SqliteStatement insertTrigrams_;
    SqliteStatement insertBigrams_;
};

class CatalogueReader {
public:
    explicit CatalogueReader(SqliteDb& db) : db_(db) {}
    std::vector<Resource> Search(const KeywordQuery& query, int limit, std::int64_t offset);
    std::optional<Resource> Find(std::int64_t id);

private:
    SqliteStatement& Statement(const std::string& sql);
    SqliteDb& db_;
    // One prepared statement per query shape, kept for the life of the connection.
    std::map<std::string, SqliteStatement> statements_;
};
