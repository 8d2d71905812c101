#include "Catalogue.h"

#include <QStringList>

namespace {

const QStringList kVideoExtensions = {"avi", "mpeg", "mpg", "dat", "ra", "rm", "rmvb", "mov", "qt",
                                      "asf", "wmv", "3gp", "ts", "vob", "mkv", "tp", "mp4"};
const QStringList kMusicExtensions = {"mp3", "wma", "aac", "ac3", "ogg", "flac", "ape", "m4a", "amr",
                                      "midi", "mid", "mka", "cda", "voc", "aif", "svx", "snd", "vqf"};

bool IsHash(const std::string& hex)
{
    if (hex.size() != 32)
        return false;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

Resource ReadRow(const SqliteStatement& row)
{
    return Resource{row.ColumnInt64(0), row.ColumnText(1), row.ColumnInt64(2), row.ColumnText(3)};
}

// Resets a kept statement on every way out, so that it holds no read lock between requests.
struct ResetOnExit {
    SqliteStatement& statement;
    ~ResetOnExit() { statement.Reset(); }
};

} // namespace

const char* ResourceKind(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "other";
    const QString extension = name.mid(dot + 1);
    if (kVideoExtensions.contains(extension, Qt::CaseInsensitive))
        return "video";
    if (kMusicExtensions.contains(extension, Qt::CaseInsensitive))
        return "music";
    return "other";
}

std::string Ed2kLink(const QString& name, std::int64_t size, const std::string& hashHex)
{
    return "ed2k://|file|" + name.toStdString() + "|" + std::to_string(size) + "|" + hashHex + "|/";
}

CatalogueWriter::CatalogueWriter(SqliteDb& db)
    : db_(db),
      insertResource_(db.Prepare("INSERT INTO resources(name, size, ed2k, kind) VALUES(?1, ?2, ?3, ?4)")),
      insertTrigrams_(db.Prepare("INSERT INTO resource_trigrams(rowid, name) VALUES(?1, ?2)")),
      insertBigrams_(db.Prepare("INSERT INTO resource_bigrams(rowid, grams) VALUES(?1, ?2)"))
{
}

std::int64_t CatalogueWriter::Add(const QString& name, std::int64_t size, const std::string& hashHex)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('|')))
        throw std::invalid_argument("a resource name must not be empty or hold \"|\"");
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            throw std::invalid_argument("a resource name must not hold control characters");
    }
    if (size < 0)
        throw std::invalid_argument("a resource size must not be negative");
    if (!IsHash(hashHex))
        throw std::invalid_argument("an ed2k hash has 32 hexadecimal digits");

    const std::string utf8 = name.toStdString();
    insertResource_.Bind(1, utf8).Bind(2, size).Bind(3, Ed2kLink(name, size, hashHex)).Bind(4, ResourceKind(name));
    insertResource_.Run();
    const std::int64_t id = db_.LastInsertRowId();
    insertTrigrams_.Bind(1, id).Bind(2, utf8);
    insertTrigrams_.Run();
    insertBigrams_.Bind(1, id).Bind(2, NameBigrams(name));
    insertBigrams_.Run();
    return id;
}

SqliteStatement& CatalogueReader::Statement(const std::string& sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, db_.Prepare(sql)).first;
    return it->second;
}

std::vector<Resource> CatalogueReader::Search(const KeywordQuery& query, int limit, std::int64_t offset)
{
    std::vector<Resource> results;
    if (query.index == KeywordQuery::Index::None || limit <= 0)
        return results;
    SqliteStatement& statement = Statement(SearchSql(query));
    ResetOnExit reset{statement};
    int next = 1;
    if (query.index != KeywordQuery::Index::Scan)
        statement.Bind(next++, query.match);
    statement.Bind(next++, static_cast<std::int64_t>(limit));
    statement.Bind(next++, offset);
    for (const std::string& pattern : query.likePatterns)
        statement.Bind(next++, pattern);
    while (statement.Step())
        results.push_back(ReadRow(statement));
    return results;
}

std::optional<Resource> CatalogueReader::Find(std::int64_t id)
{
    SqliteStatement& statement = Statement("SELECT id, name, size, ed2k FROM resources WHERE id = ?1");
    ResetOnExit reset{statement};
    statement.Bind(1, id);
    if (!statement.Step())
        return std::nullopt;
    return ReadRow(statement);
}
