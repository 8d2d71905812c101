// Any answer of the search API must be read, and its records handed to the shared result list,
// without a crash, a leak or undefined behaviour. The bytes arrive as the exchange decodes them
// (UTF-8). The reader is held against the JSON reader the client used before (nlohmann-json's,
// kept beside the answer benchmark): both refuse an answer or both give the same records.
#include "search/SearchApiAnswer.h"
#include "search/SearchBatch.h"
#include "settings/UnitGlobalVars.h"

#include "AnswerPeers.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

const QString kKeyWords = QStringLiteral("关键字");

// How deeply the brackets of the text nest, strings left out.
int NestingDepth(const QString& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == u']' || c == u'}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<TSearchApiAnswer> Read(const QString& answer, TSearchApiAnswer (*reader)(const QString&, const QString&))
{
    try {
        return reader(answer, kKeyWords);
    } catch (const ESearchAnswerError&) {
        return std::nullopt;
    }
}

void CompareWithTheJsonReader(const QString& answer, const std::optional<TSearchApiAnswer>& read)
{
    const std::optional<TSearchApiAnswer> parsed = Read(answer, ParseSearchApiAnswer);
    if (!read) {
        // The one answer the reader refuses and the JSON reader read: one nested too deeply.
        if (parsed && NestingDepth(answer) <= kMaxSearchAnswerDepth)
            __builtin_trap();
        return;
    }
    if (!parsed || read->IsArray != parsed->IsArray || read->Records.size() != parsed->Records.size())
        __builtin_trap();
    for (size_t i = 0; i < parsed->Records.size(); ++i) {
        const TSearchObj& a = *read->Records[i];
        const TSearchObj& b = *parsed->Records[i];
        if (a.Caption != b.Caption || a.Size != b.Size || a.eMuleAddr != b.eMuleAddr || a.KeyWords != b.KeyWords)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<TSearchApiAnswer> read = Read(answer, ReadSearchApiAnswer);
    CompareWithTheJsonReader(answer, read);
    if (read) {
        const size_t count = read->Records.size();
        const std::unique_ptr<TSearchObjList> batch = PublishRecords(read->Records);
        if (batch->Count() != count || SearchResultList->Count() != count || !read->Records.empty())
            __builtin_trap(); // every record is in the batch and the list, and nowhere else
        TSearchObjList::Locked records(*batch);
        for (const TSearchObj* record : *records) {
            volatile qsizetype sink = record->Caption.size() + record->Size.size() + record->eMuleAddr.size();
            (void)sink;
        }
    }
    ClearSearchResultList();
    return 0;
}
