#pragma once
// The catalogue's search on PostgreSQL: the same matches in the same order as CatalogueReader.
#include "Catalogue.h"
#include "KeywordQuery.h"
#include "PgConnection.h"

#include <vector>

std::vector<Resource> SearchPostgres(PgConnection& connection, const KeywordQuery& query, int limit,
                                     std::int64_t offset);
