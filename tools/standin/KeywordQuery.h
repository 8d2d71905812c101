#pragma once
// Keywords as the search understands them: words separated by white space, each of which must
// occur in a resource's name as a substring (letter case of A-Z ignored). The words become
// bound parameters only: FTS5 query syntax inside a word ("OR", "*", quotes, "NEAR") is quoted
// as plain text and LIKE wildcards are escaped.
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int kMaxKeywordWords = 16;

class KeywordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeywordQuery {
    // Index that finds the candidates, in catalogue order.
    enum class Index { None, Trigrams, Bigrams, Scan };
    Index index = Index::None;
    // FTS5 expression for the index (empty for Scan).
    std::string match;
    // LIKE patterns that every result must also satisfy: the words that the index does not
    // decide exactly.
    std::vector<std::string> likePatterns;
};

// Throws KeywordError when there are more than kMaxKeywordWords words. Keywords without any
// word give Index::None (no results).
KeywordQuery ParseKeywords(const QString& keywords);

// The SELECT for a query: ?1 the match expression (when the index has one), then LIMIT and
// OFFSET, then the LIKE patterns. Columns: id, name, size, ed2k.
std::string SearchSql(const KeywordQuery& query);

// The bigram text that indexes a name: every pair of neighbouring letters or digits, joined by
// spaces.
std::string NameBigrams(const QString& name);
