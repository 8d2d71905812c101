#pragma once
// Handing new records over to the shared result list and a batch for the window.
#include "settings/UnitTypeDefs.h"

#include <memory>
#include <vector>

// Adds each record to SearchResultList, then to a new batch list, one at a time and in order;
// SearchResultList owns the records from then on, records is left empty.
std::unique_ptr<TSearchObjList> PublishRecords(std::vector<std::unique_ptr<TSearchObj>>& records);
