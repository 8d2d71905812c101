#pragma once
// Keywords as the search understands them: words separated by white space, each of which must
// occur in a resource's name (letter case ignored). Keywords never become SQL: the search looks
// their grams and words up as bound values (see NameTerms.h).
#include "NameTerms.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int kMaxKeywordWords = 16;
// A long word is looked up by a few of its three-character grams (of at most kMaxGramCandidates
// spread over the word), rare ones that overlap little; the name check decides the rest.
inline constexpr size_t kMaxGramsPerWord = 6;
inline constexpr size_t kMaxGramCandidates = 32;

class KeywordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeywordWord {
    std::u32string text; // folded
    // Grams that every name holding the word holds: when exact, the word's own gram (words of up
    // to three characters); otherwise three-character grams of the word, of which the search
    // looks up a few, and checks the name. gramAt: where each of those starts in text.
    std::vector<GramKey> grams;
    std::vector<size_t> gramAt;
    bool gramsExact = false;
    // How a whole-word occurrence is told: Always (the word holds no letter or digit outside
    // Chinese and Japanese characters, so every occurrence is whole), ByIndex (the word is one
    // index word: the words index decides), ByCheck (a name that holds every index word of
    // the keyword is checked).
    enum class Whole { Always, ByIndex, ByCheck };
    Whole whole = Whole::Always;
    std::vector<std::u32string> indexWords;
};

struct KeywordQuery {
    std::vector<KeywordWord> words; // empty: no results
    std::u32string text;            // the words joined by one space, folded: what an equal name reads
};

// Throws KeywordError when there are more than kMaxKeywordWords words.
KeywordQuery ParseKeywords(const QString& keywords);
