/*
 * Builds a test case's name from its index and its printed text in one pass, keeping only ASCII
 * letters and digits.
 */
#include "support/CaseNames.h"

std::string CaseNameFromText(std::size_t index, std::string_view text)
{
    constexpr std::size_t longest = 48;
    std::string words;
    bool between = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            // An escape of the printers (\n, \", \xHH, \uXXXX, \UXXXXXXXX) separates words.
            const char kind = text[++i];
            i += kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
            between = true;
            continue;
        }
        const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!wordChar) {
            between = true;
            continue;
        }
        if (words.size() >= longest)
            break;
        if (between && !words.empty())
            words += '_';
        words += c;
        between = false;
    }
    // The index keeps names distinct when two texts reduce to the same words.
    return words.empty() ? std::to_string(index) : std::to_string(index) + '_' + words;
}
