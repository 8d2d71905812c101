// Any answer of the search API must be read, and its records handed to the shared result list,
// without a crash, a leak or undefined behaviour. The bytes arrive as the exchange decodes them
// (UTF-8). The quick scanner of the usual answers is held against the JSON reader too.
#include "search/SearchApiAnswer.h"
#include "search/SearchBatch.h"
#include "settings/UnitGlobalVars.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// An answer that the quick scanner reads must read the same with the JSON reader.
void CompareReaders(const QString& answer)
{
    TSearchApiAnswer scanned;
    if (!ScanFlatSearchApiAnswer(answer, QStringLiteral("关键字"), scanned))
        return;
    try {
        const TSearchApiAnswer parsed = ParseSearchApiAnswer(answer, QStringLiteral("关键字"));
        if (scanned.IsArray != parsed.IsArray || scanned.Records.size() != parsed.Records.size())
            __builtin_trap();
        for (size_t i = 0; i < parsed.Records.size(); ++i) {
            const TSearchObj& a = *scanned.Records[i];
            const TSearchObj& b = *parsed.Records[i];
            if (a.Caption != b.Caption || a.Size != b.Size || a.eMuleAddr != b.eMuleAddr || a.KeyWords != b.KeyWords)
                __builtin_trap();
        }
    } catch (const ESearchAnswerError&) {
        __builtin_trap(); // the scanner read what is not JSON
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CompareReaders(answer);
    try {
        TSearchApiAnswer read = ReadSearchApiAnswer(answer, QStringLiteral("关键字"));
        const size_t count = read.Records.size();
        const std::unique_ptr<TSearchObjList> batch = PublishRecords(read.Records);
        if (batch->Count() != count || SearchResultList->Count() != count || !read.Records.empty())
            __builtin_trap(); // every record is in the batch and the list, and nowhere else
        TSearchObjList::Locked records(*batch);
        for (const TSearchObj* record : *records) {
            volatile qsizetype sink = record->Caption.size() + record->Size.size() + record->eMuleAddr.size();
            (void)sink;
        }
    } catch (const ESearchAnswerError&) {
    }
    ClearSearchResultList();
    return 0;
}
