#include "TermIndex.h"

TermLookup::TermLookup(SqliteDb& db)
    : find_(db.Prepare("SELECT id, count FROM index_terms WHERE kind = ?1 AND term = ?2"))
{
}

TermInfo TermLookup::Find(TermKind kind, const std::string& term)
{
    find_.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, term);
    TermInfo info;
    if (find_.Step())
        info = TermInfo{find_.ColumnInt64(0), find_.ColumnInt64(1)};
    find_.Reset();
    return info;
}

TermIndexWriter::TermIndexWriter(SqliteDb& db)
    : lookup_(db),
      insertTerm_(db.Prepare("INSERT INTO index_terms(kind, term, id, count) VALUES(?1, ?2, ?3, ?4)")),
      updateCount_(db.Prepare("UPDATE index_terms SET count = count + ?2 WHERE id = ?1")),
      readChunk_(db.Prepare("SELECT members FROM index_chunks WHERE key = ?1")),
      writeChunk_(db.Prepare("INSERT OR REPLACE INTO index_chunks(key, members) VALUES(?1, ?2)"))
{
    SqliteStatement lastId = db.Prepare("SELECT coalesce(max(id), 0) FROM index_terms");
    lastId.Step();
    nextId_ = lastId.ColumnInt64(0) + 1;
}

void TermIndexWriter::Add(TermKind kind, const std::string& term,
                          const std::vector<std::pair<std::int64_t, const ChunkBuilder*>>& chunks)
{
    std::int64_t added = 0;
    for (const auto& [chunk, members] : chunks)
        added += static_cast<std::int64_t>(members->Count());
    TermInfo info = lookup_.Find(kind, term);
    if (info.id == 0) {
        info.id = nextId_++;
        insertTerm_.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, term).Bind(3, info.id).Bind(4, added);
        insertTerm_.Run();
    } else {
        updateCount_.Bind(1, info.id).Bind(2, added);
        updateCount_.Run();
    }
    for (const auto& [chunk, pending] : chunks) {
        const std::int64_t key = info.id << kChunkKeyBits | chunk;
        readChunk_.Bind(1, key);
        std::string bytes;
        if (readChunk_.Step()) {
            ChunkBuilder merged{ChunkView(readChunk_.ColumnBlob(0))};
            readChunk_.Reset();
            merged.AppendAll(*pending);
            bytes = merged.Encode();
        } else {
            readChunk_.Reset();
            bytes = pending->Encode();
        }
        writeChunk_.Bind(1, key).BindBlob(2, bytes);
        writeChunk_.Run();
    }
}
