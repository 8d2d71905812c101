/*
 * Turns names and keywords into case-folded code points, cuts them into index terms and tells how
 * a keyword occurs in a name. Text goes through FoldedText first, because the cutting and matching
 * functions compare characters as they stand. NameGrams packs short runs into numbers, NameWords
 * sorts what WordsOf finds, and MatchWord judges the ends of an occurrence by the same character
 * classes that WordsOf splits on.
 */
#include "NameTerms.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace {

bool IsBoundary(const std::u32string& text, size_t at)
{
    // `at` counts gaps between characters, so 0 and text.size() are the two ends. In "ab-c" the
    // gap 1 is no boundary, but 2 is, because '-' follows it.
    if (at == 0 || at >= text.size())
        return true;
    const char32_t before = text[at - 1], after = text[at];
    return !IsWordChar(before) || !IsWordChar(after) || StandsAlone(before) || StandsAlone(after);
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::u32string FoldedText(const QString& text)
{
    // UCS-4 joins surrogate pairs, so gram lengths count characters and not UTF-16 units.
    const QList<uint> chars = text.toUcs4();
    std::u32string folded;
    folded.reserve(static_cast<size_t>(chars.size()));
    for (uint c : chars)
        folded += QChar::toCaseFolded(static_cast<char32_t>(c));
    return folded;
}

std::u32string FoldedText(const std::u32string& text)
{
    std::u32string folded = text;
    for (char32_t& c : folded)
        c = QChar::toCaseFolded(c);
    return folded;
}

bool IsKeywordSeparator(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

bool StandsAlone(char32_t c)
{
    // None of the three scripts starts below U+2E80, so Latin or Cyrillic text skips the script
    // lookup.
    if (c < 0x2E80)
        return false;
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

bool IsWordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

GramKey GramOf(const char32_t* chars, size_t count)
{
    // The first character takes the lowest 21 bits: "ab" becomes 0x61 | 0x62 << 21. Three
    // characters fill 63 bits, so count must not exceed 3.
    GramKey key = 0;
    for (size_t i = 0; i < count; ++i)
        key |= static_cast<GramKey>(chars[i] & 0x1FFFFF) << (21 * i);
    return key;
}

std::string GramText(GramKey gram)
{
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const char32_t c = static_cast<char32_t>((gram >> (21 * i)) & 0x1FFFFF);
        if (c == 0)
            break;
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

void NameGrams(const std::u32string& folded, std::vector<GramKey>& grams)
{
    grams.clear();
    const size_t n = folded.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t length = 1; length <= 3 && i + length <= n; ++length) {
            // Only the newest character needs the test, and a separator rules out the longer runs
            // from i as well. "ab c" gives a, ab, b and c.
            if (IsKeywordSeparator(folded[i + length - 1]))
                break;
            grams.push_back(GramOf(folded.data() + i, length));
        }
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
}

void NameWords(const std::u32string& folded, std::vector<std::u32string>& words)
{
    words = WordsOf(folded);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

std::vector<std::u32string> WordsOf(const std::u32string& folded)
{
    std::vector<std::u32string> words;
    std::u32string current;
    for (char32_t c : folded) {
        // A Chinese or Japanese character ends the run and is itself left out: "abc漢12" gives
        // "abc" and "12".
        if (IsWordChar(c) && !StandsAlone(c)) {
            current += c;
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

WordMatch MatchWord(const std::u32string& name, const std::u32string& keyword)
{
    if (keyword.empty())
        return WordMatch::None;
    WordMatch found = WordMatch::None;
    // Stepping by one also finds overlapping occurrences. For "a a" in "ba a a", position 1 starts
    // inside a word, but position 3 is a whole match.
    for (size_t at = name.find(keyword); at != std::u32string::npos; at = name.find(keyword, at + 1)) {
        if (IsBoundary(name, at) && IsBoundary(name, at + keyword.size()))
            return WordMatch::Whole;
        found = WordMatch::Part;
    }
    return found;
}
