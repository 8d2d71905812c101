// Any keywords a search sends must be taken apart, or refused with KeywordError, without a crash
// or undefined behaviour; the words found stay within their limits and every gram lies inside
// its word (an exact gram is the whole word). The input is the keywords as UTF-8.
#include "FuzzCheck.h"
#include "KeywordQuery.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString keywords = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const KeywordQuery query = ParseKeywords(keywords);
        Check(query.words.size() <= size_t(kMaxKeywordWords));
        for (const KeywordWord& word : query.words) {
            Check(!word.text.empty());
            if (word.gramsExact)
                Check(word.text.size() <= 3 && word.grams.size() == 1 && word.gramAt.empty());
            else
                Check(word.grams.size() == word.gramAt.size() && word.grams.size() <= kMaxGramCandidates);
            for (size_t at : word.gramAt)
                Check(at < word.text.size());
        }
    } catch (const KeywordError&) {
    }
    return 0;
}
