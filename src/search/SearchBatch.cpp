/*
 * Moves ownership of new records into SearchResultList; the returned batch only borrows the same
 * pointers.
 */
#include "search/SearchBatch.h"

#include "settings/UnitGlobalVars.h"

std::unique_ptr<TSearchObjList> PublishRecords(std::vector<std::unique_ptr<TSearchObj>>& records)
{
    auto batch = std::make_unique<TSearchObjList>();
    for (auto& record : records) {
        TSearchObj* shared = record.get();
        SearchResultList->Add(shared);
        // Released only after Add, so a throwing Add leaves the record owned here.
        record.release();
        batch->Add(shared);
    }
    records.clear();
    return batch;
}
