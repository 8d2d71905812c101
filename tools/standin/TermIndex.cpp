/*
 * Merges new chunk members into the stored index a batch at a time. Add queues terms and calls
 * Flush when the batch is full; Flush looks the terms up together, gives new ones an id, raises
 * the counts of known ones and writes the chunks. batch_, found and ids match by position, so the
 * sink must answer in the order asked.
 */
#include "TermIndex.h"

namespace {

// Terms looked up and written in one batch, and the most chunks that wait for one.
constexpr size_t kTermsPerBatch = 8192;
constexpr size_t kChunksPerBatch = 32768;
// Encoded chunk bytes written in one go, which bounds the memory that a batch takes.
constexpr size_t kBytesPerWrite = 32 << 20;

} // namespace

// The last id is read once and then counted on from here, so nobody else may insert terms while
// this writer is in use.
TermIndexWriter::TermIndexWriter(CatalogueSink& sink) : sink_(sink), nextId_(sink.LastTermId() + 1)
{
}

void TermIndexWriter::Add(TermKind kind, std::string term,
                          std::vector<std::pair<std::int64_t, const ChunkBuilder*>> chunks)
{
    batchChunks_ += chunks.size();
    batch_.push_back(Term{TermKey{kind, std::move(term)}, std::move(chunks)});
    // Tested after adding, so a batch can pass the limit: 32,767 waiting chunks and a term with 10
    // make 32,777.
    if (batch_.size() >= kTermsPerBatch || batchChunks_ >= kChunksPerBatch)
        Flush();
}

void TermIndexWriter::Flush()
{
    if (batch_.empty())
        return;
    std::vector<TermKey> keys;
    keys.reserve(batch_.size());
    for (const Term& t : batch_)
        keys.push_back(t.key);
    const std::vector<TermInfo> found = sink_.FindTerms(keys);

    std::vector<std::pair<TermKey, TermInfo>> inserted;
    std::vector<std::pair<std::int64_t, std::int64_t>> counted;
    std::vector<std::int64_t> ids(batch_.size());
    std::vector<std::int64_t> storedKeys; // chunks that may be stored already: of known terms
    for (size_t i = 0; i < batch_.size(); ++i) {
        std::int64_t added = 0;
        for (const auto& [chunk, members] : batch_[i].chunks)
            added += static_cast<std::int64_t>(members->Count());
        // Id 0 marks a term the database lacks. A term may occur once per batch, since a second
        // copy would get another id.
        if (found[i].id == 0) {
            ids[i] = nextId_++;
            inserted.emplace_back(std::move(batch_[i].key), TermInfo{ids[i], added});
        } else {
            ids[i] = found[i].id;
            counted.emplace_back(ids[i], added);
            for (const auto& chunk : batch_[i].chunks)
                storedKeys.push_back(ChunkKey(ids[i], chunk.first));
        }
    }
    if (!inserted.empty())
        sink_.InsertTerms(inserted);
    if (!counted.empty())
        sink_.AddToCounts(counted);
    const std::vector<std::optional<std::string>> stored =
        storedKeys.empty() ? std::vector<std::optional<std::string>>{} : sink_.ReadChunks(storedKeys);

    std::vector<std::pair<std::int64_t, std::string>> writes;
    size_t writeBytes = 0;
    size_t nextStored = 0;
    for (size_t i = 0; i < batch_.size(); ++i) {
        for (const auto& [chunk, pending] : batch_[i].chunks) {
            // Takes stored chunks in the order their keys were queued. With a known term of two
            // chunks, a new term and a known term of one chunk, the first uses entries 0 and 1,
            // the new one none, the last entry 2.
            const std::optional<std::string>* old = found[i].id == 0 ? nullptr : &stored[nextStored++];
            if (old && *old) {
                // Stored members go in first because the pending ones are greater.
                ChunkBuilder merged{ChunkView(**old)};
                merged.AppendAll(*pending);
                writes.emplace_back(ChunkKey(ids[i], chunk), merged.Encode());
            } else {
                writes.emplace_back(ChunkKey(ids[i], chunk), pending->Encode());
            }
            writeBytes += writes.back().second.size();
            if (writeBytes >= kBytesPerWrite) {
                sink_.WriteChunks(writes);
                writes.clear();
                writeBytes = 0;
            }
        }
    }
    if (!writes.empty())
        sink_.WriteChunks(writes);
    batch_.clear();
    batchChunks_ = 0;
}
