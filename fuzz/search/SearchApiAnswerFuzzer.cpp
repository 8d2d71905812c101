// Any answer of the search API must be read, and its records handed to the shared result list,
// without a crash, a leak or undefined behaviour. The bytes arrive as the exchange decodes them
// (UTF-8).
#include "app/UnitGlobalVars.h"
#include "search/SearchApiAnswer.h"
#include "search/SearchBatch.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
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
