#pragma once
// Usage statistics: a count per application name and statistics type, kept in the database.
#include "Sqlite.h"

#include <QString>

#include <cstdint>

class Statistics {
public:
    explicit Statistics(SqliteDb& db);
    // Adds one to the count and returns the new count.
    std::int64_t Count(const QString& appName, const QString& type);

private:
    SqliteStatement upsert_;
};
