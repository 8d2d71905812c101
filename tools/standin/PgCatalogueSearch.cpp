#include "PgCatalogueSearch.h"

#include <algorithm>

namespace {

// Rows read at first beyond those needed, and the most read in one statement.
constexpr std::int64_t kFirstBatchExtra = 64;
constexpr std::int64_t kLargestBatch = 65536;

// A LIKE pattern that finds the text anywhere, its own % _ and \ taken literally.
std::string ContainsPattern(const std::u32string& word)
{
    std::string pattern = "%";
    for (char c : Utf8(word)) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// A WHERE condition with its bound values ($1, $2, ... in order).
struct Condition {
    std::string sql;
    std::vector<PgParam> params;

    // Adds "before$n after" for the value.
    void Add(const std::string& before, std::string value, const std::string& after = {})
    {
        params.push_back(std::move(value));
        sql += (sql.empty() ? "" : " AND ") + before + "$" + std::to_string(params.size()) + after;
    }
};

struct Row {
    std::int64_t rank;
    Resource resource;
};

class PgSearch {
public:
    PgSearch(PgConnection& connection, const KeywordQuery& query) : connection_(connection), query_(query)
    {
        std::vector<std::string> shortWords, indexWords;
        for (const KeywordWord& w : query.words) {
            // The grams array holds every one- and two-character run of a name; longer words
            // are found through the trigram index.
            if (w.text.size() <= 2)
                shortWords.push_back(Utf8(w.text));
            else
                holds_.Add("folded LIKE ", ContainsPattern(w.text));
            if (w.whole != KeywordWord::Whole::Always) {
                for (const std::u32string& iw : w.indexWords)
                    indexWords.push_back(Utf8(iw));
            }
            wholeNeedsCheck_ |= w.whole == KeywordWord::Whole::ByCheck;
            everyMatchWhole_ &= w.whole == KeywordWord::Whole::Always;
        }
        if (!shortWords.empty())
            holds_.Add("grams @> ", PgTextArray(shortWords), "::text[]");
        whole_ = holds_;
        if (!indexWords.empty())
            whole_.Add("words @> ", PgTextArray(indexWords), "::text[]");
    }

    std::vector<Resource> Ranked(size_t need)
    {
        std::vector<Resource> ranked;
        if (query_.words.empty() || need == 0)
            return ranked;

        // Names equal to the keywords.
        std::vector<std::int64_t> equal;
        {
            const PgResult rows = connection_.Exec(
                "SELECT rank, id, name, size, ed2k FROM resources WHERE folded = $1 ORDER BY rank LIMIT $2::bigint",
                {Utf8(query_.text), std::to_string(need)});
            for (int i = 0; i < rows.Rows(); ++i) {
                equal.push_back(rows.Int64(i, 0));
                ranked.push_back(ReadResource(rows, i));
            }
        }
        if (ranked.size() >= need)
            return ranked;
        auto holds = [](const std::vector<std::int64_t>& sorted, std::int64_t rank) {
            return std::binary_search(sorted.begin(), sorted.end(), rank);
        };

        // Every keyword as a whole word, shorter names first.
        std::vector<std::int64_t> whole;
        bool complete = true;
        Stream(whole_, need + equal.size(), [&](Row& row) {
            if (wholeNeedsCheck_ && !NameHoldsAsWholeWords(row.resource.name))
                return true;
            whole.push_back(row.rank);
            if (holds(equal, row.rank))
                return true;
            ranked.push_back(std::move(row.resource));
            if (ranked.size() >= need) {
                complete = false;
                return false;
            }
            return true;
        });
        if (!complete || everyMatchWhole_)
            return ranked;

        // The other names that hold every keyword.
        Stream(holds_, need + whole.size(), [&](Row& row) {
            if (holds(whole, row.rank) || holds(equal, row.rank))
                return true;
            ranked.push_back(std::move(row.resource));
            return ranked.size() < need;
        });
        return ranked;
    }

private:
    static Resource ReadResource(const PgResult& rows, int i)
    {
        return Resource{rows.Int64(i, 1), rows.Text(i, 2), rows.Int64(i, 3), rows.Text(i, 4)};
    }

    bool NameHoldsAsWholeWords(const std::string& name) const
    {
        const std::u32string folded = FoldedText(QString::fromStdString(name));
        for (const KeywordWord& w : query_.words) {
            if (MatchWord(folded, w.text) != WordMatch::Whole)
                return false;
        }
        return true;
    }

    // Calls visit for the rows that meet the condition, in rank order, until it returns false;
    // reads them in batches that grow, from about `expected` rows.
    template <typename Visit>
    void Stream(const Condition& condition, size_t expected, Visit visit)
    {
        std::int64_t after = -1;
        std::int64_t batch = std::min<std::int64_t>(kLargestBatch, static_cast<std::int64_t>(expected) + kFirstBatchExtra);
        for (;;) {
            std::vector<PgParam> params = condition.params;
            const std::string afterParam = "$" + std::to_string(params.size() + 1);
            const std::string limitParam = "$" + std::to_string(params.size() + 2);
            params.push_back(std::to_string(after));
            params.push_back(std::to_string(batch));
            const PgResult rows = connection_.Exec("SELECT rank, id, name, size, ed2k FROM resources WHERE " +
                                                       condition.sql + " AND rank > " + afterParam +
                                                       "::bigint ORDER BY rank LIMIT " + limitParam + "::bigint",
                                                   params);
            for (int i = 0; i < rows.Rows(); ++i) {
                Row row{rows.Int64(i, 0), ReadResource(rows, i)};
                after = row.rank;
                if (!visit(row))
                    return;
            }
            if (rows.Rows() < batch)
                return;
            batch = std::min(batch * 4, kLargestBatch);
        }
    }

    PgConnection& connection_;
    const KeywordQuery& query_;
    Condition holds_, whole_;
    bool wholeNeedsCheck_ = false; // some keyword's whole-word matches are told only by the name
    bool everyMatchWhole_ = true;  // every occurrence of every keyword is a whole word
};

} // namespace

std::vector<Resource> SearchPostgres(PgConnection& connection, const KeywordQuery& query, int limit,
                                     std::int64_t offset)
{
    std::vector<Resource> results;
    if (limit <= 0 || offset < 0 || query.words.empty())
        return results;
    // One snapshot for every statement of the search, as an import may commit meanwhile.
    PgTransaction read(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    PgSearch search(connection, query);
    std::vector<Resource> ranked = search.Ranked(static_cast<size_t>(offset) + static_cast<size_t>(limit));
    read.Commit();
    for (size_t i = static_cast<size_t>(offset); i < ranked.size(); ++i)
        results.push_back(std::move(ranked[i]));
    return results;
}
