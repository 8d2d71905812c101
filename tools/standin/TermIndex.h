#pragma once
// Writes the catalogue's index (CatalogueIndex.h) through a store's sink, many terms at a time.
#include "CatalogueIndex.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Adds chunk members to the index; the members of a term's chunk must be greater than those that
// the database holds for it (ranks are handed out in increasing order within a name length).
// The builders must live until Flush, which the destructor does not call: call it before
// committing.
class TermIndexWriter {
public:
    explicit TermIndexWriter(CatalogueSink& sink);
    void Add(TermKind kind, std::string term, std::vector<std::pair<std::int64_t, const ChunkBuilder*>> chunks);
    void Flush();

private:
    struct Term {
        TermKey key;
        std::vector<std::pair<std::int64_t, const ChunkBuilder*>> chunks;
    };
    CatalogueSink& sink_;
    std::vector<Term> batch_;
    size_t batchChunks_ = 0;
    std::int64_t nextId_ = 0;
};
