#include "KeywordQuery.h"

#include <QChar>
#include <QList>

namespace {

bool IsWordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

bool IsSeparator(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

std::string Utf8(const std::u32string& word)
{
    return QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size())).toStdString();
}

// A word as an FTS5 string: inside double quotes every character is plain text.
std::string FtsString(const std::u32string& word)
{
    std::string out = "\"";
    for (char c : Utf8(word)) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string LikePattern(const std::u32string& word)
{
    std::string out = "%";
    for (char c : Utf8(word)) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '%';
}

void Append(std::string& expression, const std::string& part)
{
    if (!expression.empty())
        expression += ' ';
    expression += part;
}

bool IsBigram(const std::u32string& word)
{
    return word.size() == 2 && IsWordChar(word[0]) && IsWordChar(word[1]);
}

} // namespace

KeywordQuery ParseKeywords(const QString& keywords)
{
    std::vector<std::u32string> words;
    std::u32string current;
    for (char32_t c : keywords.toUcs4()) {
        if (IsSeparator(c)) {
            if (!current.empty())
                words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    if (words.size() > static_cast<size_t>(kMaxKeywordWords))
        throw KeywordError("too many keywords (at most " + std::to_string(kMaxKeywordWords) + " words)");

    KeywordQuery query;
    if (words.empty())
        return query;
    // Trigrams decide every word of three or more characters exactly; shorter words are checked
    // with LIKE. Without a long word, two-character words find their candidates through the
    // bigrams, and only a query of single characters scans the catalogue.
    for (const auto& word : words) {
        if (word.size() >= 3)
            Append(query.match, FtsString(word));
    }
    if (!query.match.empty()) {
        query.index = KeywordQuery::Index::Trigrams;
    } else {
        for (const auto& word : words) {
            if (IsBigram(word))
                Append(query.match, FtsString(word));
        }
        query.index = query.match.empty() ? KeywordQuery::Index::Scan : KeywordQuery::Index::Bigrams;
    }
    for (const auto& word : words) {
        if (word.size() < 3)
            query.likePatterns.push_back(LikePattern(word));
    }
    return query;
}

std::string SearchSql(const KeywordQuery& query)
{
    std::string sql;
    std::string order = "f.rowid";
    int next = 1;
    switch (query.index) {
    case KeywordQuery::Index::None:
        return {};
    case KeywordQuery::Index::Trigrams:
        sql = "SELECT r.id, r.name, r.size, r.ed2k FROM resource_trigrams AS f JOIN resources AS r ON r.id = f.rowid "
              "WHERE resource_trigrams MATCH ?1";
        next = 2;
        break;
    case KeywordQuery::Index::Bigrams:
        sql = "SELECT r.id, r.name, r.size, r.ed2k FROM resource_bigrams AS f JOIN resources AS r ON r.id = f.rowid "
              "WHERE resource_bigrams MATCH ?1";
        next = 2;
        break;
    case KeywordQuery::Index::Scan:
        sql = "SELECT r.id, r.name, r.size, r.ed2k FROM resources AS r WHERE 1";
        order = "r.id";
        break;
    }
    const int limit = next;
    const int offset = next + 1;
    for (size_t i = 0; i < query.likePatterns.size(); ++i)
        sql += " AND r.name LIKE ?" + std::to_string(offset + 1 + static_cast<int>(i)) + " ESCAPE '\\'";
    sql += " ORDER BY " + order + " LIMIT ?" + std::to_string(limit) + " OFFSET ?" + std::to_string(offset);
    return sql;
}

std::string NameBigrams(const QString& name)
{
    const QList<uint> chars = name.toUcs4();
    std::u32string grams;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i) {
        if (IsWordChar(chars[i]) && IsWordChar(chars[i + 1])) {
            if (!grams.empty())
                grams += U' ';
            grams += static_cast<char32_t>(chars[i]);
            grams += static_cast<char32_t>(chars[i + 1]);
        }
    }
    return Utf8(grams);
}
