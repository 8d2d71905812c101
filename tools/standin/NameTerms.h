#pragma once
// How names and keywords are cut into the terms of the catalogue's index, and how a keyword is
// matched against a name. Letter case is ignored everywhere (simple Unicode case folding, which
// keeps every character a character).
//
// Grams: every run of one, two or three characters of a name that holds no white space. A
// keyword of up to three characters is found exactly through its gram; a longer one through
// some of its three-character grams and a check of the name.
//
// Whole words: a word boundary lies at both ends of a name, beside every character that is
// neither a letter nor a digit, and on both sides of a Chinese or Japanese character, which is
// a word of its own (these scripts put no spaces between words). A keyword matches as a whole
// word when an occurrence of it starts and ends at a boundary. The index holds every maximal
// run of letters and digits of the other scripts ("words") of each name.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// A gram as a number: its one to three characters, 21 bits each. No name holds the character 0,
// so grams of different lengths never share a number.
using GramKey = std::uint64_t;

// The name's characters, case-folded.
std::u32string FoldedText(const QString& text);
std::u32string FoldedText(const std::u32string& text);

// The characters that separate keywords (white space and control characters).
bool IsKeywordSeparator(char32_t c);
// A Chinese or Japanese character: a word of its own.
bool StandsAlone(char32_t c);
bool IsWordChar(char32_t c);

GramKey GramOf(const char32_t* chars, size_t count);
std::string GramText(GramKey gram); // UTF-8
std::string Utf8(const std::u32string& text);

// The distinct grams and words of a folded name, appended to the vectors (emptied first).
void NameGrams(const std::u32string& folded, std::vector<GramKey>& grams);
void NameWords(const std::u32string& folded, std::vector<std::u32string>& words);

// The words (in the sense above) inside a folded keyword, in order.
std::vector<std::u32string> WordsOf(const std::u32string& folded);

enum class WordMatch { None, Part, Whole };
// How a folded keyword occurs in a folded name: not at all, only inside longer words, or (at
// least once) as a whole word.
WordMatch MatchWord(const std::u32string& name, const std::u32string& keyword);
