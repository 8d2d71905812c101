/*
 * Counts uses per pair of application name and type with one prepared upsert: a new pair starts at
 * 1, a known one rises by 1.
 */
#include "Statistics.h"

Statistics::Statistics(SqliteDb& db)
    : upsert_(db.Prepare("INSERT INTO statistics(app_name, tongji_type, count) VALUES(?1, ?2, 1) "
                         "ON CONFLICT(app_name, tongji_type) DO UPDATE SET count = count + 1 RETURNING count"))
{
}

std::int64_t Statistics::Count(const QString& appName, const QString& type)
{
    upsert_.Bind(1, appName.toStdString()).Bind(2, type.toStdString());
    std::int64_t count = 0;
    try {
        if (upsert_.Step())
            count = upsert_.ColumnInt64(0);
        // Stepping until no row is left completes the write.
        while (upsert_.Step()) { }
    } catch (...) {
        upsert_.Reset();
        throw;
    }
    upsert_.Reset();
    return count;
}
