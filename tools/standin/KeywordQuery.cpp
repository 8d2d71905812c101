/*
 * Splits keywords into words and plans how each is looked up. Folding comes first, so grams, index
 * words and the joined text all derive from the same folded characters. Input of separators alone
 * gives a query without words.
 */
#include "KeywordQuery.h"

#include <algorithm>

namespace {

KeywordWord PlanWord(std::u32string folded)
{
    KeywordWord word;
    word.text = std::move(folded);
    const std::u32string& t = word.text;
    // A word of up to three characters is its own gram, so gramAt stays empty.
    if (t.size() <= 3) {
        word.grams.push_back(GramOf(t.data(), t.size()));
        word.gramsExact = true;
    } else {
        // Grams spread over the word: the first and the last, and evenly between.
        const size_t count = t.size() - 2;
        const size_t picks = std::min(count, kMaxGramCandidates);
        for (size_t i = 0; i < picks; ++i) {
            // Integer steps that hit both ends: 50 characters have 48 grams, of which 32 are
            // picked, at 0, 1, 3 and so on up to 31 * 47 / 31 = 47.
            const size_t at = picks == 1 ? 0 : i * (count - 1) / (picks - 1);
            word.grams.push_back(GramOf(t.data() + at, 3));
            word.gramAt.push_back(at);
        }
    }
    word.indexWords = WordsOf(t);
    if (word.indexWords.empty())
        word.whole = KeywordWord::Whole::Always;
    else if (word.indexWords.size() == 1 && word.indexWords.front() == t)
        word.whole = KeywordWord::Whole::ByIndex;
    else
        word.whole = KeywordWord::Whole::ByCheck;
    return word;
}

} // namespace

KeywordQuery ParseKeywords(const QString& keywords)
{
    const std::u32string folded = FoldedText(keywords);
    std::vector<std::u32string> words;
    std::u32string current;
    for (char32_t c : folded) {
        if (IsKeywordSeparator(c)) {
            if (!current.empty())
                words.push_back(std::move(current));
            // Needed after the move too, which leaves the string in an unspecified state.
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
    for (std::u32string& word : words) {
        if (!query.text.empty())
            query.text += U' ';
        // Must come before PlanWord, which takes the word's contents.
        query.text += word;
        query.words.push_back(PlanWord(std::move(word)));
    }
    return query;
}
