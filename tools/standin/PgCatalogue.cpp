#include "PgCatalogue.h"

#include "Catalogue.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// Chunks read by a cursor's first statement, and the most read by one (8 KB each at most).
constexpr std::int64_t kFirstChunkBatch = 4;
constexpr std::int64_t kLargestChunkBatch = 256;
// Names read in one statement at most while a search checks them.
constexpr size_t kRowsPerRead = 256;
// Rows sent to the database in one COPY.
constexpr size_t kInsertBatch = 20000;
// An import reads every stored file once it has asked about one link for this many resources
// of the catalogue, unless the catalogue holds more than so many (16 bytes and a size each).
constexpr std::int64_t kLoadShare = 16;
constexpr std::int64_t kMostFilesLoaded = 16'000'000;

std::string Number(std::int64_t n)
{
    return std::to_string(n);
}

std::string NumberArray(const std::vector<std::int64_t>& numbers)
{
    // Builds an array literal such as {3,7}, or {} for no numbers. Digits and minus signs need no
    // quoting.
    std::string out = "{";
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(numbers[i]);
    }
    out += '}';
    return out;
}

std::vector<TermInfo> FindTermsIn(PgConnection& connection, const std::vector<TermKey>& terms)
{
    // Results line up with `terms` by position, and a term that the index lacks keeps its default
    // TermInfo.
    std::vector<TermInfo> infos(terms.size());
    if (terms.empty())
        return infos;
    // Terms are found by their digest: a term (a word of up to 1024 characters) may be longer
    // than a B-tree entry can be. "= ANY" makes the database probe the index once per digest.
    std::vector<std::string> digests;
    // The keys are views into the strings of `terms`, so those must stay unchanged while the map
    // is in use.
    std::map<std::pair<int, std::string_view>, std::vector<size_t>> asked; // a term may be asked twice
    for (size_t i = 0; i < terms.size(); ++i) {
        digests.push_back(
            QCryptographicHash::hash(QByteArrayView(terms[i].term.data(), static_cast<qsizetype>(terms[i].term.size())),
                                     QCryptographicHash::Md5)
                .toHex()
                .toStdString());
        asked[{static_cast<int>(terms[i].kind), terms[i].term}].push_back(i);
    }
    // toHex writes lowercase digits, as PostgreSQL's md5() does, so the two digests compare equal
    // as text.
    const PgResult rows = connection.Exec(
        "SELECT kind, term, id, count FROM index_terms WHERE md5(term) = ANY($1::text[])", {PgTextArray(digests)});
    for (int i = 0; i < rows.Rows(); ++i) {
        const std::string term = rows.Text(i, 1);
        // The statement selects by digest alone, so it may return the same text under a kind that
        // was not asked for. Looking up kind and text together drops such rows.
        const auto it = asked.find({static_cast<int>(rows.Int64(i, 0)), term});
        if (it == asked.end())
            continue;
        for (size_t at : it->second)
            infos[at] = TermInfo{rows.Int64(i, 2), rows.Int64(i, 3)};
    }
    return infos;
}

// The term's chunks numbered from..high, at most `limit` of them, in order.
PgResult ReadChunks(PgConnection& connection, std::int64_t termId, std::int64_t from, std::int64_t high,
                    std::int64_t limit)
{
    return connection.Exec(
        "SELECT key, members FROM index_chunks WHERE key >= $1::bigint AND key <= $2::bigint ORDER BY key "
        "LIMIT $3::bigint",
        {Number(ChunkKey(termId, from)), Number(ChunkKey(termId, high)), Number(limit)}, PgFormat::Binary);
}

} // namespace

// A term's chunks read a batch at a time, the batches growing: a rare term's one chunk costs one
// small read, a frequent term's hundreds a few. Where the server keeps chunks, a term's first
// seek reads all its chunks at once, which later searches then find kept.
class PgCatalogueSource::BatchCursor : public ChunkCursor {
public:
    BatchCursor(PgConnection& connection, PgCatalogueSource& source) : connection_(connection), source_(source) { }

    void Seek(const TermInfo& term, std::int64_t from, std::int64_t to) override
    {
        valid_ = false;
        const std::int64_t termId = term.id;
        to_ = std::min(to, kChunkMask);
        from = std::min(from, kChunkMask);
        if (termId == 0 || from > to_)
            return;
        if (termId != id_ || !batch_) {
            bool complete = false;
            if (PgTermChunks whole = source_.WholeTerm(term, complete)) {
                id_ = termId;
                batch_ = std::move(whole);
                low_ = 0;
                high_ = kChunkMask;
                size_ = kLargestChunkBatch;
                complete_ = complete;
            }
        }
        // Within what the last read covered, the batch read already serves.
        if (batch_ && termId == id_ && from >= low_ && to_ <= high_) {
            // The first chunk from `from` on (a new pass may start behind the last position).
            int low = 0, high = batch_->Rows();
            while (low < high) {
                const int middle = low + (high - low) / 2;
                if (ChunkAt(middle) < from)
                    low = middle + 1;
                else
                    high = middle;
            }
            at_ = low;
            if (at_ < batch_->Rows() || complete_) {
                Show();
                return;
            }
        } else {
            id_ = termId;
            high_ = to_;
            size_ = kFirstChunkBatch;
        }
        Read(from);
    }

    void Next() override
    {
        if (!valid_)
            return;
        ++at_;
        if (at_ >= batch_->Rows() && !complete_) {
            // The start is worked out before Read drops the batch that ChunkAt looks into.
            Read(ChunkAt(at_ - 1) + 1);
            return;
        }
        Show();
    }

    void Release()
    {
        // A batch belongs to the snapshot it was read in. Dropping it makes the first seek of the
        // next read ask the database again.
        valid_ = false;
        id_ = 0;
        batch_.reset();
    }

private:
    std::int64_t ChunkAt(int row) const { return batch_->Int64(row, 0) & kChunkMask; }

    void Read(std::int64_t from)
    {
        batch_.reset();
        source_.NeedDatabase();
        batch_ = std::make_shared<const PgResult>(ReadChunks(connection_, id_, from, high_, size_));
        low_ = from;
        at_ = 0;
        complete_ = batch_->Rows() < size_;
        size_ = std::min(size_ * 4, kLargestChunkBatch);
        Show();
    }

    void Show()
    {
        // A row behind to_ is hidden but stays in the batch, because a later seek with a higher
        // limit may want it. The bytes handed to ChunkView belong to batch_, which lives until the
        // next Read or Release.
        valid_ = at_ < batch_->Rows() && ChunkAt(at_) <= to_;
        if (valid_) {
            chunk_ = ChunkAt(at_);
            view_ = ChunkView(batch_->Bytes(at_, 1));
        }
    }

    PgConnection& connection_;
    PgCatalogueSource& source_;
    PgTermChunks batch_;
    std::int64_t id_ = 0;
    std::int64_t low_ = 0, high_ = 0; // the chunks that the batch's statement asked for
    std::int64_t to_ = 0;             // the last chunk that the current seek wants
    std::int64_t size_ = kFirstChunkBatch;
    bool complete_ = false; // the batch holds every chunk from low_ to high_
    int at_ = 0;
};

PgCatalogueSource::PgCatalogueSource(PgConnection& connection, std::shared_ptr<PgCaches> caches)
    : connection_(connection), caches_(std::move(caches))
{
}

PgCatalogueSource::~PgCatalogueSource() = default;

PgCatalogueSource::ReadState PgCatalogueSource::StateOf(const PgResult& row)
{
    ReadState state;
    state.rowsFile = row.Int64(0, 0);
    state.chunksFile = row.Int64(0, 1);
    state.termsFile = row.Int64(0, 2);
    if (!row.IsNull(0, 3))
        state.generation = row.Int64(0, 3);
    return state;
}

void PgCatalogueSource::OpenTransaction()
{
    // The tables are locked before the SELECT takes the snapshot: none can be made anew or
    // emptied (which changes its file) until the read ends. The generation is read in the
    // snapshot that every later statement of the read sees: an import commits its terms and the
    // generation that it raised at once, so the terms kept under this generation are those that
    // the database would answer now.
    open_ = true; // EndRead ends it, also one that failed as it began
    state_ = StateOf(connection_.ExecScript(
        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; "
        "LOCK TABLE resources, index_chunks, index_terms IN ACCESS SHARE MODE; "
        "SELECT pg_relation_filenode('resources'), pg_relation_filenode('index_chunks'), "
        "pg_relation_filenode('index_terms'), (SELECT max(generation) FROM catalogue_generation)"));
}

void PgCatalogueSource::BeginRead()
{
    needed_ = false;
    if (!caches_ || openAtOnce_) {
        try {
            OpenTransaction();
        } catch (...) {
            EndRead(); // the search that called does not, as its read has not begun
            throw;
        }
    } else {
        // One statement, its own transaction: every import that writes raises the generation and
        // a table made anew or emptied gets a new file, so a later transaction that sees the same
        // state sees the same catalogue.
        state_ = StateOf(
            connection_.Exec("SELECT pg_relation_filenode($1::regclass), pg_relation_filenode($2::regclass), "
                             "pg_relation_filenode($3::regclass), (SELECT max(generation) FROM catalogue_generation)",
                             {"resources", "index_chunks", "index_terms"}));
    }
    if (caches_) {
        caches_->rows.Check(state_.rowsFile);
        caches_->chunks.Check(state_.chunksFile);
        if (state_.generation)
            caches_->terms.Check(*state_.generation);
    }
}

void PgCatalogueSource::NeedDatabase()
{
    needed_ = true;
    if (open_)
        return;
    const ReadState began = state_;
    OpenTransaction();
    if (!(state_ == began))
        throw PgCatalogueMoved();
}

void PgCatalogueSource::EndRead() noexcept
{
    for (BatchCursor& c : cursors_)
        c.Release();
    openAtOnce_ = needed_ || !state_.generation;
    if (!open_)
        return;
    open_ = false;
    if (connection_.Broken())
        return; // the server has ended the transaction itself
    try {
        connection_.Exec("COMMIT"); // ends a failed transaction too
    } catch (const std::exception&) {
        // Ending a read cannot lose anything; the next statement reports a lasting fault.
    }
}

std::vector<TermInfo> PgCatalogueSource::FindTerms(const std::vector<TermKey>& terms)
{
    std::vector<TermInfo> infos(terms.size());
    std::vector<PgTermKey> keys;
    std::vector<size_t> missing;
    const std::optional<std::int64_t> generation = state_.generation;
    if (caches_ && generation) {
        keys.reserve(terms.size());
        for (const TermKey& t : terms)
            keys.push_back(PgTermKey{state_.termsFile, *generation, t.kind, t.term});
        missing = caches_->terms.Take(*generation, keys, infos);
    } else {
        for (size_t i = 0; i < terms.size(); ++i)
            missing.push_back(i);
    }
    if (!missing.empty()) {
        std::vector<TermKey> asked;
        asked.reserve(missing.size());
        for (size_t i : missing)
            asked.push_back(terms[i]);
        NeedDatabase();
        const std::vector<TermInfo> found = FindTermsIn(connection_, asked);
        for (size_t j = 0; j < missing.size(); ++j)
            infos[missing[j]] = found[j];
        if (caches_ && generation) {
            std::vector<size_t> costs(keys.size());
            for (size_t i : missing)
                costs[i] = PgTermCost(keys[i]);
            caches_->terms.Keep(*generation, keys, infos, costs, missing);
        }
    }
    return infos;
}

PgTermChunks PgCatalogueSource::WholeTerm(const TermInfo& term, bool& complete)
{
    if (!caches_ || !caches_->chunks.Enabled())
        return nullptr;
    const std::int64_t termId = term.id;
    const std::vector<TermState> state{TermState{state_.termsFile, termId, term.count}};
    std::vector<PgTermChunks> kept(1);
    if (caches_->chunks.Take(state_.chunksFile, state, kept).empty()) {
        complete = true;
        return kept[0];
    }
    NeedDatabase();
    // A term has at most one chunk per name that holds it, and a chunk takes at most a bitmap; as
    // many as the cache would keep of one term are read, which a term that is larger exceeds.
    const std::int64_t limit = std::clamp(static_cast<std::int64_t>(caches_->chunks.LargestValue() / kChunkBitmapBytes),
                                          std::int64_t(1), std::max<std::int64_t>(term.count, 1));
    auto read = std::make_shared<const PgResult>(ReadChunks(connection_, termId, 0, kChunkMask, limit));
    complete = read->Rows() < limit || limit == term.count;
    if (complete) {
        size_t bytes = 0;
        for (int i = 0; i < read->Rows(); ++i)
            bytes += read->Bytes(i, 1).size() + 48; // and what libpq takes per row
        caches_->chunks.Keep(state_.chunksFile, state, {read}, {bytes}, {0});
    }
    return read;
}

ChunkCursor& PgCatalogueSource::Cursor(size_t slot)
{
    while (cursors_.size() <= slot)
        cursors_.emplace_back(connection_, *this);
    return cursors_[slot];
}

std::vector<Resource> PgCatalogueSource::ReadRows(const std::vector<std::int64_t>& ranks)
{
    std::vector<Resource> rows(ranks.size());
    std::vector<size_t> missing;
    if (caches_) {
        missing = caches_->rows.Take(state_.rowsFile, ranks, rows);
    } else {
        for (size_t i = 0; i < ranks.size(); ++i)
            missing.push_back(i);
    }
    if (missing.empty())
        return rows;
    NeedDatabase();
    std::vector<std::int64_t> asked;
    asked.reserve(missing.size());
    for (size_t i : missing)
        asked.push_back(ranks[i]);
    // "= ANY" probes the rank index once per rank, where a join with the list could read the table.
    const PgResult found =
        connection_.Exec("SELECT rank, id, name, size, ed2k FROM resources WHERE rank = ANY($1::bigint[])",
                         {PgBinaryInt64Array(asked)}, PgFormat::Binary, {PgFormat::Binary});
    std::unordered_map<std::int64_t, int> byRank;
    for (int i = 0; i < found.Rows(); ++i)
        byRank.emplace(found.Int64(i, 0), i);
    std::vector<size_t> costs(ranks.size());
    for (size_t i : missing) {
        const auto it = byRank.find(ranks[i]);
        if (it == byRank.end())
            throw PgError("the catalogue's index names a resource that it does not hold");
        const int row = it->second;
        rows[i] = Resource{found.Int64(row, 1), found.Text(row, 2), found.Int64(row, 3), found.Text(row, 4)};
        costs[i] = RowCost(rows[i]);
    }
    if (caches_)
        caches_->rows.Keep(state_.rowsFile, ranks, rows, costs, missing);
    return rows;
}

size_t PgCatalogueSource::RowsPerRead() const
{
    return kRowsPerRead;
}

std::optional<Resource> PgCatalogueSource::FindById(std::int64_t id)
{
    const PgResult row =
        connection_.Exec("SELECT id, name, size, ed2k FROM resources WHERE id = $1::bigint", {Number(id)});
    if (row.Rows() == 0)
        return std::nullopt;
    return Resource{row.Int64(0, 0), row.Text(0, 1), row.Int64(0, 2), row.Text(0, 3)};
}

PgCatalogueSink::PgCatalogueSink(PgConnection& connection) : connection_(connection)
{
}

std::int64_t PgCatalogueSink::LastId()
{
    // max() over an empty table is NULL, which coalesce turns into 0.
    return connection_.Exec("SELECT coalesce(max(id), 0) FROM resources").Int64(0, 0);
}

std::optional<std::int64_t> PgCatalogueSink::LastRankIn(std::int64_t low, std::int64_t high)
{
    const PgResult last = connection_.Exec(
        "SELECT max(rank) FROM resources WHERE rank >= $1::bigint AND rank < $2::bigint", {Number(low), Number(high)});
    // An aggregate returns one row even when nothing matches, so an empty range shows as NULL and
    // not as zero rows. `high` itself is outside the range.
    if (last.IsNull(0, 0))
        return std::nullopt;
    return last.Int64(0, 0);
}

std::optional<PgCatalogueSink::StoredFile> PgCatalogueSink::FileOf(std::string_view hashHex, std::int64_t size)
{
    StoredFile file;
    file.size = size;
    if (hashHex.size() != 2 * file.hash.size())
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < file.hash.size(); ++i) {
        const int high = digit(hashHex[2 * i]), low = digit(hashHex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        file.hash[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return file;
}

void PgCatalogueSink::LoadFilesIfWorth(size_t asking)
{
    asked_ += static_cast<std::int64_t>(asking);
    if (filesLoaded_ || loadRefused_)
        return;
    if (catalogueRows_ < 0)
        catalogueRows_ = LastId();
    // A look-up descends the index; reading it whole costs about as much per file as a
    // sixteenth of a look-up.
    if (asked_ * kLoadShare < catalogueRows_)
        return;
    if (catalogueRows_ > kMostFilesLoaded) {
        loadRefused_ = true;
        return;
    }
    files_.reserve(static_cast<size_t>(catalogueRows_));
    // The table read in its order, whatever the import's setting: an index would have it visit
    // the table's pages out of order.
    connection_.Exec("SET LOCAL enable_seqscan = on");
    connection_.Exec("DECLARE stored_files NO SCROLL CURSOR FOR SELECT hash, size FROM resources");
    connection_.Exec("SET LOCAL enable_seqscan = off");
    for (;;) {
        const PgResult batch = connection_.Exec("FETCH FORWARD 65536 FROM stored_files", {}, PgFormat::Binary);
        for (int i = 0; i < batch.Rows(); ++i) {
            const std::optional<StoredFile> file = FileOf(batch.Bytes(i, 0), batch.Int64(i, 1));
            if (!file) {
                loadRefused_ = true;
                break;
            }
            files_.push_back(*file);
        }
        if (loadRefused_ || batch.Rows() == 0)
            break;
    }
    connection_.Exec("CLOSE stored_files");
    if (loadRefused_) {
        files_ = {};
        return;
    }
    std::sort(files_.begin(), files_.end());
    filesLoaded_ = true;
    // The rows written so far are among those read; pendingFiles_ holds those that wait.
}

bool PgCatalogueSink::HoldsLoaded(const std::pair<std::string, std::int64_t>& file) const
{
    if (pendingFiles_.count(file))
        return true;
    const std::optional<StoredFile> key = FileOf(file.first, file.second);
    return key && std::binary_search(files_.begin(), files_.end(), *key);
}

bool PgCatalogueSink::Holds(const std::string& hash, std::int64_t size)
{
    if (filesLoaded_)
        return HoldsLoaded({hash, size});
    if (pendingFiles_.count({hash, size}))
        return true;
    return connection_
               .Exec("SELECT 1 FROM resources WHERE hash = $1 AND size = $2::bigint LIMIT 1", {hash, Number(size)})
               .Rows()
           > 0;
}

std::vector<bool> PgCatalogueSink::HoldsEach(const std::vector<std::pair<std::string, std::int64_t>>& files)
{
    std::vector<bool> held(files.size(), false);
    LoadFilesIfWorth(files.size());
    if (filesLoaded_) {
        for (size_t i = 0; i < files.size(); ++i)
            held[i] = HoldsLoaded(files[i]);
        return held;
    }
    std::vector<std::string> hashes;
    for (size_t i = 0; i < files.size(); ++i) {
        if (pendingFiles_.count(files[i]))
            held[i] = true;
        else
            hashes.push_back(files[i].first);
    }
    if (hashes.empty())
        return held;
    // "= ANY" probes the index of files once per hash, where a join with the list could make
    // the planner read the whole table; the sizes are compared here. The hashes go in the
    // index's order (hexadecimal capitals sort alike in every collation), which spares the
    // database sorting them and has it walk the index from one end to the other.
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    const PgResult found = connection_.Exec("SELECT hash, size FROM resources WHERE hash = ANY($1::text[])",
                                            {PgTextArray(hashes)}, PgFormat::Binary);
    std::set<std::pair<std::string, std::int64_t>> stored;
    for (int i = 0; i < found.Rows(); ++i)
        stored.emplace(std::string(found.Bytes(i, 0)), found.Int64(i, 1));
    for (size_t i = 0; i < files.size(); ++i) {
        if (!held[i])
            held[i] = stored.count(files[i]) > 0;
    }
    return held;
}

void PgCatalogueSink::AddRow(CatalogueRow row)
{
    // Hash and size must be copied before the row is moved into the queue.
    pendingFiles_.insert({row.hash, row.size});
    rows_.push_back(std::move(row));
    if (rows_.size() >= kInsertBatch)
        FlushRows();
}

void PgCatalogueSink::FlushRows()
{
    if (rows_.empty())
        return;
    std::string data;
    for (const CatalogueRow& r : rows_) {
        data += std::to_string(r.rank);
        data += '\t';
        data += std::to_string(r.id);
        data += '\t';
        AppendCopyText(data, r.name);
        data += '\t';
        data += std::to_string(r.size);
        data += '\t';
        AppendCopyText(data, r.hash);
        data += '\t';
        AppendCopyText(data, r.ed2k);
        data += '\t';
        data += r.kind;
        data += '\n';
    }
    connection_.CopyIn("COPY resources(rank, id, name, size, hash, ed2k, kind) FROM STDIN", data);
    wrote_ = true;
    // Rows written are found by the database from now on, or, once the stored files have been
    // read, among them.
    std::set<std::pair<std::string, std::int64_t>> unread;
    if (filesLoaded_) {
        const size_t before = files_.size();
        for (const CatalogueRow& r : rows_) {
            if (const std::optional<StoredFile> file = FileOf(r.hash, r.size))
                files_.push_back(*file);
            else
                unread.emplace(r.hash, r.size);
        }
        std::sort(files_.begin() + static_cast<std::ptrdiff_t>(before), files_.end());
        std::inplace_merge(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(before), files_.end());
    }
    rows_.clear();
    pendingFiles_ = std::move(unread);
}

std::int64_t PgCatalogueSink::LastTermId()
{
    return connection_.Exec("SELECT coalesce(max(id), 0) FROM index_terms").Int64(0, 0);
}

std::vector<TermInfo> PgCatalogueSink::FindTerms(const std::vector<TermKey>& terms)
{
    return FindTermsIn(connection_, terms);
}

void PgCatalogueSink::InsertTerms(const std::vector<std::pair<TermKey, TermInfo>>& terms)
{
    wrote_ = wrote_ || !terms.empty();
    std::vector<std::int64_t> kinds, ids, counts;
    std::vector<std::string> texts;
    for (const auto& [key, info] : terms) {
        kinds.push_back(static_cast<std::int64_t>(key.kind));
        texts.push_back(key.term);
        ids.push_back(info.id);
        counts.push_back(info.count);
    }
    connection_.Exec("INSERT INTO index_terms(kind, term, id, count) "
                     "SELECT * FROM unnest($1::smallint[], $2::text[], $3::bigint[], $4::bigint[])",
                     {NumberArray(kinds), PgTextArray(texts), NumberArray(ids), NumberArray(counts)});
}

void PgCatalogueSink::AddToCounts(const std::vector<std::pair<std::int64_t, std::int64_t>>& added)
{
    wrote_ = wrote_ || !added.empty();
    std::vector<std::int64_t> ids, counts;
    for (const auto& [id, count] : added) {
        ids.push_back(id);
        counts.push_back(count);
    }
    connection_.Exec("UPDATE index_terms t SET count = t.count + a.added "
                     "FROM unnest($1::bigint[], $2::bigint[]) AS a(id, added) WHERE t.id = a.id",
                     {NumberArray(ids), NumberArray(counts)});
}

std::vector<std::optional<std::string>> PgCatalogueSink::ReadChunks(const std::vector<std::int64_t>& keys)
{
    // A key without a stored chunk keeps nullopt at its position.
    std::vector<std::optional<std::string>> chunks(keys.size());
    const PgResult found = connection_.Exec("SELECT key, members FROM index_chunks WHERE key = ANY($1::bigint[])",
                                            {PgBinaryInt64Array(keys)}, PgFormat::Binary, {PgFormat::Binary});
    std::unordered_map<std::int64_t, int> byKey;
    for (int i = 0; i < found.Rows(); ++i)
        byKey.emplace(found.Int64(i, 0), i);
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto it = byKey.find(keys[i]);
        // Copied, because the bytes belong to `found` and go away with it.
        if (it != byKey.end())
            chunks[i] = std::string(found.Bytes(it->second, 1));
    }
    return chunks;
}

void PgCatalogueSink::WriteChunks(const std::vector<std::pair<std::int64_t, std::string>>& chunks)
{
    wrote_ = wrote_ || !chunks.empty();
    std::vector<std::int64_t> keys;
    std::vector<std::string_view> members;
    for (const auto& [key, bytes] : chunks) {
        keys.push_back(key);
        members.push_back(bytes);
    }
    connection_.Exec("INSERT INTO index_chunks(key, members) SELECT * FROM unnest($1::bigint[], $2::bytea[]) "
                     "ON CONFLICT(key) DO UPDATE SET members = excluded.members",
                     {PgBinaryInt64Array(keys), PgBinaryByteaArray(members)}, PgFormat::Text,
                     {PgFormat::Binary, PgFormat::Binary});
}
