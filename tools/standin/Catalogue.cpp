#include "Catalogue.h"

#include "SqliteCatalogue.h"
#include "TermIndex.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <iterator>

namespace {

const QStringList kVideoExtensions = {"avi", "mpeg", "mpg", "dat", "ra",  "rm",  "rmvb", "mov", "qt",
                                      "asf", "wmv",  "3gp", "ts",  "vob", "mkv", "tp",   "mp4"};
const QStringList kMusicExtensions = {"mp3",  "wma", "aac", "ac3", "ogg", "flac", "ape", "m4a", "amr",
                                      "midi", "mid", "mka", "cda", "voc", "aif",  "svx", "snd", "vqf"};

// Index entries gathered in memory are written once this many are waiting.
constexpr size_t kFlushPostings = 64'000'000;

bool IsHash(const std::string& hex)
{
    if (hex.size() != 32)
        return false;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

struct GramChunkHash {
    size_t operator()(const std::pair<GramKey, std::int64_t>& key) const
    {
        return std::hash<std::uint64_t>()(key.first * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(key.second));
    }
};

} // namespace

const char* ResourceKind(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "other";
    const QString extension = name.mid(dot + 1);
    if (kVideoExtensions.contains(extension, Qt::CaseInsensitive))
        return "video";
    if (kMusicExtensions.contains(extension, Qt::CaseInsensitive))
        return "music";
    return "other";
}

std::string Ed2kLink(const QString& name, std::int64_t size, const std::string& hashHex)
{
    return Ed2kLink(name.toStdString(), size, hashHex);
}

std::string Ed2kLink(std::string_view nameUtf8, std::int64_t size, std::string_view hashHex)
{
    // One allocation of the link's length: searches make one for nearly every result.
    constexpr std::string_view kHead = "ed2k://|file|";
    char sizeText[24];
    const size_t sizeLength =
        static_cast<size_t>(std::to_chars(std::begin(sizeText), std::end(sizeText), size).ptr - sizeText);
    std::string link;
    link.reserve(kHead.size() + nameUtf8.size() + sizeLength + hashHex.size() + 4);
    link.append(kHead)
        .append(nameUtf8)
        .append(1, '|')
        .append(sizeText, sizeLength)
        .append(1, '|')
        .append(hashHex)
        .append("|/", 2);
    return link;
}

std::string UpperHex(std::string hex)
{
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::u32string CheckedFoldedName(const QString& name, std::int64_t size, const std::string& hash)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('|')))
        throw std::invalid_argument("a resource name must not be empty or hold \"|\"");
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            throw std::invalid_argument("a resource name must not hold control characters");
    }
    std::u32string folded = FoldedText(name);
    if (folded.size() > static_cast<size_t>(kMaxNameLength))
        throw std::invalid_argument("a resource name must not be longer than " + std::to_string(kMaxNameLength)
                                    + " characters");
    if (size < 0)
        throw std::invalid_argument("a resource size must not be negative");
    if (!IsHash(hash))
        throw std::invalid_argument("an ed2k hash has 32 hexadecimal digits");
    return folded;
}

namespace {

// A name's index entries: the member of its chunk that every gram and word of the name gets.
struct NameEntries {
    std::int64_t chunk = 0;
    std::uint16_t member = 0;
    std::vector<GramKey> grams;
    std::vector<std::u32string> words;
};

// How many names' entries the adding thread is handed at a time.
constexpr size_t kBatchNames = 4096;

} // namespace

// The index entries of the rows added since the last write. Adding an entry to its chunk is a
// lookup in tables of millions of chunks, which takes as long as adding the row itself: it runs
// on a thread of its own, a batch of names at a time, while the next batch's rows are added.
struct CatalogueWriter::Pending {
    std::unordered_map<std::pair<GramKey, std::int64_t>, ChunkBuilder, GramChunkHash> grams;
    std::unordered_map<std::u32string, std::map<std::int64_t, ChunkBuilder>> words;
    size_t postings = 0;
    // One batch is filled while the other is added; entries keep their vectors for reuse.
    std::array<std::vector<NameEntries>, 2> batches;
    size_t filling = 0;
    size_t filled = 0;
    std::future<void> adding; // declared last: destroyed first, it waits for the thread

    NameEntries& NextEntry()
    {
        std::vector<NameEntries>& batch = batches[filling];
        if (filled == batch.size())
            batch.emplace_back();
        return batch[filled++];
    }
    void Add(const std::vector<NameEntries>& batch, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const NameEntries& e = batch[i];
            for (GramKey gram : e.grams)
                grams[{gram, e.chunk}].Append(e.member);
            for (const std::u32string& word : e.words)
                words[word][e.chunk].Append(e.member);
        }
    }
    // Hands the batch being filled over, once the one before is added.
    void HandOver()
    {
        Wait();
        adding =
            std::async(std::launch::async, [this, batch = filling, count = filled] { Add(batches[batch], count); });
        filling = 1 - filling;
        filled = 0;
    }
    void Wait()
    {
        if (adding.valid())
            adding.get();
    }
    // Every entry in its chunk.
    void Complete()
    {
        Wait();
        Add(batches[filling], filled);
        filled = 0;
    }
};

CatalogueWriter::CatalogueWriter(CatalogueSink& sink)
    : sink_(sink), nextId_(sink.LastId() + 1), pending_(std::make_unique<Pending>())
{
}

CatalogueWriter::CatalogueWriter(SqliteDb& db)
    : ownSink_(std::make_unique<SqliteCatalogueSink>(db)),
      sink_(*ownSink_),
      nextId_(sink_.LastId() + 1),
      pending_(std::make_unique<Pending>())
{
}

CatalogueWriter::~CatalogueWriter() = default;

std::int64_t CatalogueWriter::Add(const QString& name, std::int64_t size, const std::string& hashHex,
                                  const std::string& link)
{
    const std::int64_t id = AddRow(nextId_, name, size, hashHex, link);
    ++nextId_;
    return id;
}

bool CatalogueWriter::Holds(const std::string& hashHex, std::int64_t size)
{
    return sink_.Holds(UpperHex(hashHex), size);
}

std::int64_t CatalogueWriter::NextRank(std::int64_t length)
{
    auto it = nextRank_.find(length);
    if (it == nextRank_.end()) {
        const std::optional<std::int64_t> last =
            sink_.LastRankIn(length * kRanksPerLength, (length + 1) * kRanksPerLength);
        it = nextRank_.emplace(length, last ? *last + 1 : length * kRanksPerLength).first;
    }
    if (it->second >= (length + 1) * kRanksPerLength)
        throw std::invalid_argument("too many names of one length");
    return it->second++;
}

std::int64_t CatalogueWriter::AddRow(std::int64_t id, const QString& name, std::int64_t size, const std::string& hash,
                                     const std::string& link)
{
    const std::u32string folded = CheckedFoldedName(name, size, hash);
    const std::string hashUpper = UpperHex(hash);
    const std::int64_t rank = NextRank(static_cast<std::int64_t>(folded.size()));
    sink_.AddRow(CatalogueRow{rank, id, name.toStdString(), size, hashUpper,
                              link.empty() ? Ed2kLink(name, size, hashUpper) : link, ResourceKind(name)});

    Pending& p = *pending_;
    NameEntries& entries = p.NextEntry();
    entries.chunk = rank >> 16;
    entries.member = static_cast<std::uint16_t>(rank & 0xFFFF);
    NameGrams(folded, entries.grams);
    NameWords(folded, entries.words);
    p.postings += entries.grams.size() + entries.words.size();
    if (p.filled == kBatchNames)
        p.HandOver();
    FlushIfLarge();
    return id;
}

void CatalogueWriter::FlushIfLarge()
{
    if (pending_->postings >= kFlushPostings)
        Finish();
}

void CatalogueWriter::Finish()
{
    sink_.FlushRows();
    Pending& p = *pending_;
    p.Complete();
    TermIndexWriter index(sink_);
    std::vector<std::tuple<GramKey, std::int64_t, const ChunkBuilder*>> grams;
    grams.reserve(p.grams.size());
    for (const auto& [key, builder] : p.grams)
        grams.emplace_back(key.first, key.second, &builder);
    std::sort(grams.begin(), grams.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<std::pair<std::int64_t, const ChunkBuilder*>> chunks;
    for (size_t i = 0; i < grams.size();) {
        const GramKey gram = std::get<0>(grams[i]);
        chunks.clear();
        for (; i < grams.size() && std::get<0>(grams[i]) == gram; ++i)
            chunks.emplace_back(std::get<1>(grams[i]), std::get<2>(grams[i]));
        index.Add(TermKind::Gram, GramText(gram), chunks);
    }
    for (const auto& [word, byChunk] : p.words) {
        chunks.clear();
        for (const auto& [chunk, builder] : byChunk)
            chunks.emplace_back(chunk, &builder);
        index.Add(TermKind::Word, Utf8(word), chunks);
    }
    index.Flush();
    pending_ = std::make_unique<Pending>();
}

void RebuildCatalogue(SqliteDb& db, const std::string& fromTable, RebuildFrom from)
{
    CatalogueWriter writer(db);
    const bool hashColumn = from == RebuildFrom::RowsWithHash;
    SqliteStatement rows = db.Prepare(std::string("SELECT id, name, size, ed2k, ") + (hashColumn ? "hash" : "''")
                                      + " FROM " + fromTable + " ORDER BY id");
    while (rows.Step()) {
        const std::string link = rows.ColumnText(3);
        std::string hash = rows.ColumnText(4);
        // Older tables stored the link only; its hash field is the resource's hash.
        const size_t end = link.rfind('|', link.size() >= 2 ? link.size() - 2 : 0);
        if (!hashColumn && end != std::string::npos && end >= 32)
            hash = link.substr(end - 32, 32);
        writer.AddRow(rows.ColumnInt64(0), QString::fromStdString(rows.ColumnText(1)), rows.ColumnInt64(2), hash, link);
    }
    writer.Finish();
}

// One search: the index walked chunk by chunk in rank order, through one cursor per term.
class CatalogueReader::Run {
public:
    Run(CatalogueReader& reader, const KeywordQuery& query);
    // The ranks of the first `need` results, best first.
    std::vector<std::int64_t> Ranked(size_t need);
    // The rows of results (rows read for checking names are handed over).
    std::vector<Resource> TakeRows(const std::vector<std::int64_t>& ranks);

private:
    struct Cursor {
        Cursor(ChunkCursor& c, TermInfo term) : cursor(&c), id(term.id), count(term.count) { }
        ChunkCursor* cursor = nullptr;
        std::int64_t id = 0; // 0: a term that no name holds
        std::int64_t count = 0;
        void Seek(std::int64_t from, std::int64_t to) { cursor->Seek(TermInfo{id, count}, from, to); }
    };
    // Rows whose names were checked, kept for the answer.
    struct Fetched {
        Resource resource;
        std::u32string folded;
    };

    // Calls visit(chunk, members) for every chunk in [low, high] in which every cursor of the
    // set has members in common, in chunk order, until visit returns false.
    template <typename Visit>
    void Scan(std::vector<Cursor*>& cursors, std::int64_t low, std::int64_t high, Visit visit);
    // Adds to ranked, in rank order, the ranks of the chunks Scan meets that take(rank) accepts,
    // until ranked holds need; whether it does.
    template <typename Take>
    bool ScanInto(std::vector<Cursor*>& cursors, std::int64_t low, std::int64_t high, std::vector<std::int64_t>& ranked,
                  size_t need, Take take);
    // The terms' numbers and counts, each looked up once per search.
    void LookUp(const std::vector<TermKey>& terms);
    TermInfo Term(TermKind kind, const std::string& term) const;
    void PickGrams(const KeywordWord& word, std::vector<GramKey>& picked);
    const std::u32string& FoldedName(std::int64_t rank);
    bool EqualsQuery(std::int64_t rank);
    bool HoldsAsWholeWords(std::int64_t rank);
    bool HoldsEveryWord(std::int64_t rank);
    bool NameHoldsAsWholeWords(std::int64_t rank);

    CatalogueReader& reader_;
    CatalogueSource& source_;
    const KeywordQuery& query_;
    std::map<std::pair<TermKind, std::string>, TermInfo> terms_;
    std::vector<Cursor> cursors_;
    std::vector<Cursor*> gramSet_;  // names holding every gram
    std::vector<Cursor*> wholeSet_; // ... and every index word of the keywords
    bool wholeNeedsCheck_ = false;  // whole-word matches are told only by the name
    bool holdNeedsCheck_ = false;   // some keyword is longer than its grams tell
    bool everyMatchWhole_ = true;   // no keyword holds letters or digits that can touch others
    std::unordered_map<std::int64_t, Fetched> fetched_;
    std::vector<std::uint16_t> members_;
    std::vector<ChunkView> views_;
    // The chunk whose members (members_) the scan visits: names are read ahead among them.
    std::int64_t scanChunk_ = -1;
    size_t readAhead_ = 16;
};

CatalogueReader::Run::Run(CatalogueReader& reader, const KeywordQuery& query)
    : reader_(reader), source_(reader.source_), query_(query)
{
    // Every term the search may read, found in one lookup: all grams of each keyword (the
    // rarest are picked among them) and the index words.
    std::vector<TermKey> candidates;
    for (const KeywordWord& w : query.words) {
        for (GramKey gram : w.grams)
            candidates.push_back({TermKind::Gram, GramText(gram)});
        if (w.whole != KeywordWord::Whole::Always) {
            for (const std::u32string& word : w.indexWords)
                candidates.push_back({TermKind::Word, Utf8(word)});
        }
    }
    LookUp(candidates);

    std::vector<GramKey> grams;
    std::vector<std::u32string> words;
    for (const KeywordWord& w : query.words) {
        if (w.gramsExact) {
            grams.insert(grams.end(), w.grams.begin(), w.grams.end());
        } else {
            PickGrams(w, grams);
        }
        if (w.whole != KeywordWord::Whole::Always)
            words.insert(words.end(), w.indexWords.begin(), w.indexWords.end());
        // A word of the words index is whole exactly where the index says; the others need
        // the name when the grams or the index words alone cannot tell.
        wholeNeedsCheck_ |=
            w.whole == KeywordWord::Whole::ByCheck || (w.whole == KeywordWord::Whole::Always && !w.gramsExact);
        holdNeedsCheck_ |= !w.gramsExact;
        everyMatchWhole_ &= w.whole == KeywordWord::Whole::Always;
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    std::vector<TermKey> keys;
    for (GramKey gram : grams)
        keys.push_back({TermKind::Gram, GramText(gram)});
    for (const std::u32string& word : words)
        keys.push_back({TermKind::Word, Utf8(word)});
    cursors_.reserve(keys.size());
    for (const TermKey& key : keys)
        cursors_.emplace_back(source_.Cursor(cursors_.size()), Term(key.kind, key.term));
    for (size_t i = 0; i < cursors_.size(); ++i) {
        if (i < grams.size())
            gramSet_.push_back(&cursors_[i]);
        wholeSet_.push_back(&cursors_[i]);
    }
}

void CatalogueReader::Run::LookUp(const std::vector<TermKey>& terms)
{
    std::vector<TermKey> missing;
    for (const TermKey& t : terms) {
        if (!terms_.count({t.kind, t.term}))
            missing.push_back(t);
    }
    if (missing.empty())
        return;
    const std::vector<TermInfo> found = source_.FindTerms(missing);
    for (size_t i = 0; i < missing.size(); ++i)
        terms_[{missing[i].kind, std::move(missing[i].term)}] = found[i];
}

TermInfo CatalogueReader::Run::Term(TermKind kind, const std::string& term) const
{
    const auto it = terms_.find({kind, term});
    return it == terms_.end() ? TermInfo{} : it->second;
}

void CatalogueReader::Run::PickGrams(const KeywordWord& word, std::vector<GramKey>& picked)
{
    // Grams that overlap in the word mostly occur together in names too (a name holding "天空之"
    // nearly always holds "空之城"), so the rarest few alone may narrow little more than the
    // rarest one. Taken instead: the rarest gram, then the rarest of those that overlap none
    // taken, then the rarest of those that hold a character no gram taken holds.
    struct Candidate {
        std::int64_t count;
        size_t at;
        GramKey gram;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < word.grams.size(); ++i)
        candidates.push_back({Term(TermKind::Gram, GramText(word.grams[i])).count, word.gramAt[i], word.grams[i]});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return std::tie(a.count, a.at) < std::tie(b.count, b.at); });
    std::vector<bool> covered(word.text.size(), false);
    std::vector<bool> taken(candidates.size(), false);
    size_t count = 0;
    auto take = [&](size_t i) {
        taken[i] = true;
        ++count;
        for (size_t c = candidates[i].at; c < candidates[i].at + 3; ++c)
            covered[c] = true;
        picked.push_back(candidates[i].gram);
    };
    for (const bool disjoint : {true, false}) {
        for (size_t i = 0; i < candidates.size() && count < kMaxGramsPerWord; ++i) {
            if (taken[i])
                continue;
            const size_t at = candidates[i].at;
            const bool any = covered[at] || covered[at + 1] || covered[at + 2];
            const bool all = covered[at] && covered[at + 1] && covered[at + 2];
            if (disjoint ? !any : !all)
                take(i);
        }
    }
}

template <typename Visit>
void CatalogueReader::Run::Scan(std::vector<Cursor*>& cursors, std::int64_t low, std::int64_t high, Visit visit)
{
    if (cursors.empty())
        return;
    high = std::min(high, kChunkMask);
    for (Cursor* c : cursors)
        c->Seek(low, high);
    for (;;) {
        std::int64_t target = low;
        for (Cursor* c : cursors) {
            if (!c->cursor->Valid())
                return;
            target = std::max(target, c->cursor->Chunk());
        }
        if (target > high)
            return;
        bool aligned = true;
        for (Cursor* c : cursors) {
            if (c->cursor->Chunk() < target)
                c->Seek(target, high);
            if (!c->cursor->Valid())
                return;
            aligned &= c->cursor->Chunk() == target;
        }
        if (!aligned)
            continue;
        views_.clear();
        for (Cursor* c : cursors)
            views_.push_back(c->cursor->View());
        IntersectChunks(views_, members_);
        scanChunk_ = target;
        const bool more = members_.empty() || visit(target, members_);
        scanChunk_ = -1;
        if (!more)
            return;
        for (Cursor* c : cursors)
            c->cursor->Next();
    }
}

template <typename Take>
bool CatalogueReader::Run::ScanInto(std::vector<Cursor*>& cursors, std::int64_t low, std::int64_t high,
                                    std::vector<std::int64_t>& ranked, size_t need, Take take)
{
    if (ranked.size() >= need)
        return true;
    Scan(cursors, low, high, [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
        for (std::uint16_t m : members) {
            const std::int64_t rank = chunk << 16 | m;
            if (take(rank)) {
                ranked.push_back(rank);
                if (ranked.size() >= need)
                    return false;
            }
        }
        return true;
    });
    return ranked.size() >= need;
}

const std::u32string& CatalogueReader::Run::FoldedName(std::int64_t rank)
{
    auto it = fetched_.find(rank);
    if (it == fetched_.end()) {
        // Where each read is a round trip, the names of the next members of the chunk being
        // visited come along (in growing numbers), as the scan is likely to check them too.
        std::vector<std::int64_t> ranks{rank};
        const size_t most = source_.RowsPerRead();
        if (most > 1 && scanChunk_ == rank >> 16) {
            auto at = std::upper_bound(members_.begin(), members_.end(), static_cast<std::uint16_t>(rank & 0xFFFF));
            for (; at != members_.end() && ranks.size() < std::min(most, readAhead_); ++at) {
                const std::int64_t next = scanChunk_ << 16 | *at;
                if (!fetched_.count(next))
                    ranks.push_back(next);
            }
            readAhead_ = std::min(most, readAhead_ * 2);
        }
        std::vector<Resource> rows = source_.ReadRows(ranks);
        for (size_t i = 0; i < ranks.size(); ++i) {
            Fetched f{std::move(rows[i]), {}};
            f.folded = FoldedText(QString::fromStdString(f.resource.name));
            fetched_.emplace(ranks[i], std::move(f));
        }
        it = fetched_.find(rank);
    }
    return it->second.folded;
}

bool CatalogueReader::Run::EqualsQuery(std::int64_t rank)
{
    return FoldedName(rank) == query_.text;
}

bool CatalogueReader::Run::HoldsAsWholeWords(std::int64_t rank)
{
    if (!wholeNeedsCheck_)
        return true; // the index decided
    const std::u32string& name = FoldedName(rank);
    for (const KeywordWord& w : query_.words) {
        if (MatchWord(name, w.text) != WordMatch::Whole)
            return false;
    }
    return true;
}

bool CatalogueReader::Run::HoldsEveryWord(std::int64_t rank)
{
    if (!holdNeedsCheck_)
        return true;
    const std::u32string& name = FoldedName(rank);
    for (const KeywordWord& w : query_.words) {
        if (MatchWord(name, w.text) == WordMatch::None)
            return false;
    }
    return true;
}

bool CatalogueReader::Run::NameHoldsAsWholeWords(std::int64_t rank)
{
    const std::u32string& name = FoldedName(rank);
    for (const KeywordWord& w : query_.words) {
        if (MatchWord(name, w.text) != WordMatch::Whole)
            return false;
    }
    return true;
}

std::vector<std::int64_t> CatalogueReader::Run::Ranked(size_t need)
{
    std::vector<std::int64_t> ranked;
    if (query_.words.empty() || need == 0)
        return ranked;
    // Each pass meets the ranks in increasing order, so the ranks a pass keeps are sorted.
    auto holds = [](const std::vector<std::int64_t>& sorted, std::int64_t rank) {
        return std::binary_search(sorted.begin(), sorted.end(), rank);
    };

    // Names equal to the keywords: they have the keywords' length.
    std::vector<std::int64_t> equal;
    const auto length = static_cast<std::int64_t>(query_.text.size());
    ScanInto(wholeSet_, (length * kRanksPerLength) >> 16, (((length + 1) * kRanksPerLength) >> 16) - 1, equal, need,
             [&](std::int64_t rank) { return EqualsQuery(rank); });
    ranked = equal;
    if (ranked.size() >= need)
        return ranked;

    // When every name holding the grams is read anyway and few names hold the rarest gram, one
    // pass over them tells the whole-word matches from the others by the name (a keyword that
    // occurs as a whole word holds its index words as words of the name), instead of a pass
    // over the words index and another over the grams, each the length of the catalogue.
    const bool fewCandidates =
        !gramSet_.empty() && std::any_of(gramSet_.begin(), gramSet_.end(), [this](const Cursor* c) {
            return c->count <= reader_.onePassCandidates_;
        });
    if (holdNeedsCheck_ && !everyMatchWhole_ && fewCandidates) {
        std::vector<std::int64_t> part;
        Scan(gramSet_, 0, INT64_MAX, [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
            for (std::uint16_t m : members) {
                const std::int64_t rank = chunk << 16 | m;
                if (holds(equal, rank) || !HoldsEveryWord(rank))
                    continue;
                if (NameHoldsAsWholeWords(rank)) {
                    ranked.push_back(rank);
                    if (ranked.size() >= need)
                        return false;
                } else if (ranked.size() + part.size() < need) {
                    part.push_back(rank);
                }
            }
            return true;
        });
        for (size_t i = 0; i < part.size() && ranked.size() < need; ++i)
            ranked.push_back(part[i]);
        return ranked;
    }

    // Every keyword as a whole word, shorter names first.
    std::vector<std::int64_t> whole;
    if (everyMatchWhole_) {
        ScanInto(wholeSet_, 0, INT64_MAX, ranked, need,
                 [&](std::int64_t rank) { return HoldsAsWholeWords(rank) && !holds(equal, rank); });
        return ranked;
    }

    // Then the other names that hold every keyword. One pass over the names that hold every
    // gram tells both kinds apart (the index words' chunks hold the whole-word matches, where
    // the names do not have to tell), instead of one pass for each, each the length of the
    // catalogue where few names match. The others wait, unchecked, until the whole-word matches
    // turn out too few. Once more of them wait than the answer can take, the rest of the
    // catalogue is walked as the whole-word matches alone, which are fewer, then as the others
    // where those that waited do not do.
    std::vector<Cursor*> wordSet(wholeSet_.begin() + static_cast<std::ptrdiff_t>(gramSet_.size()), wholeSet_.end());
    for (Cursor* c : wordSet)
        c->Seek(0, kChunkMask);
    std::vector<std::int64_t> waiting;
    std::int64_t rest = -1; // the first chunk that the pass left, if any
    bool full = false;
    std::vector<ChunkView> wordViews;
    Scan(gramSet_, 0, INT64_MAX, [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
        wordViews.clear();
        bool wordsHere = true;
        for (Cursor* c : wordSet) {
            if (c->cursor->Valid() && c->cursor->Chunk() < chunk)
                c->Seek(chunk, kChunkMask);
            if (!c->cursor->Valid() || c->cursor->Chunk() != chunk) {
                wordsHere = false;
                break;
            }
            wordViews.push_back(c->cursor->View());
        }
        for (std::uint16_t m : members) {
            const std::int64_t rank = chunk << 16 | m;
            const bool inWords = wordsHere && std::all_of(wordViews.begin(), wordViews.end(), [m](const ChunkView& v) {
                                     return v.Contains(m);
                                 });
            if (inWords && HoldsAsWholeWords(rank)) {
                whole.push_back(rank);
                if (holds(equal, rank))
                    continue;
                ranked.push_back(rank);
                if (ranked.size() >= need) {
                    full = true;
                    return false;
                }
            } else if (!holds(equal, rank)) {
                waiting.push_back(rank);
            }
        }
        if (waiting.size() >= need) {
            rest = chunk + 1;
            return false;
        }
        return true;
    });
    if (full)
        return ranked;
    if (rest >= 0) {
        const bool filled = ScanInto(wholeSet_, rest, INT64_MAX, ranked, need, [&](std::int64_t rank) {
            if (!HoldsAsWholeWords(rank))
                return false;
            whole.push_back(rank);
            return !holds(equal, rank);
        });
        if (filled)
            return ranked;
    }

    // Those that waited are checked in rank order, a chunk at a time, so that names are read
    // ahead as in a scan.
    for (size_t i = 0; i < waiting.size() && ranked.size() < need;) {
        scanChunk_ = waiting[i] >> 16;
        members_.clear();
        size_t end = i;
        for (; end < waiting.size() && waiting[end] >> 16 == scanChunk_; ++end)
            members_.push_back(static_cast<std::uint16_t>(waiting[end] & 0xFFFF));
        for (; i < end && ranked.size() < need; ++i) {
            if (HoldsEveryWord(waiting[i]))
                ranked.push_back(waiting[i]);
        }
        i = end;
    }
    scanChunk_ = -1;
    if (ranked.size() >= need || rest < 0)
        return ranked;
    ScanInto(gramSet_, rest, INT64_MAX, ranked, need,
             [&](std::int64_t rank) { return !holds(whole, rank) && !holds(equal, rank) && HoldsEveryWord(rank); });
    return ranked;
}

std::vector<Resource> CatalogueReader::Run::TakeRows(const std::vector<std::int64_t>& ranks)
{
    std::vector<std::int64_t> unread;
    for (std::int64_t rank : ranks) {
        if (!fetched_.count(rank))
            unread.push_back(rank);
    }
    std::vector<Resource> read = unread.empty() ? std::vector<Resource>{} : source_.ReadRows(unread);
    std::vector<Resource> rows;
    rows.reserve(ranks.size());
    size_t nextRead = 0;
    for (std::int64_t rank : ranks) {
        auto it = fetched_.find(rank);
        if (it != fetched_.end())
            rows.push_back(std::move(it->second.resource));
        else
            rows.push_back(std::move(read[nextRead++]));
    }
    return rows;
}

CatalogueReader::CatalogueReader(CatalogueSource& source, std::int64_t onePassCandidates)
    : source_(source), onePassCandidates_(onePassCandidates)
{
}

CatalogueReader::CatalogueReader(SqliteDb& db, std::int64_t onePassCandidates)
    : ownSource_(std::make_unique<SqliteCatalogueSource>(db)),
      source_(*ownSource_),
      onePassCandidates_(onePassCandidates)
{
}

CatalogueReader::~CatalogueReader() = default;

std::vector<Resource> CatalogueReader::Search(const KeywordQuery& query, int limit, std::int64_t offset)
{
    if (limit <= 0 || offset < 0)
        return {};
    // One read for the whole search: one snapshot of the catalogue, however many statements the
    // search runs (an import may commit meanwhile), and no transaction per row.
    source_.BeginRead();
    struct EndRead {
        CatalogueSource& source;
        ~EndRead() { source.EndRead(); }
    } endRead{source_};
    Run run(*this, query);
    const std::vector<std::int64_t> ranked = run.Ranked(static_cast<size_t>(offset) + static_cast<size_t>(limit));
    if (ranked.size() <= static_cast<size_t>(offset))
        return {};
    return run.TakeRows(std::vector<std::int64_t>(ranked.begin() + offset, ranked.end()));
}

std::optional<Resource> CatalogueReader::Find(std::int64_t id)
{
    return source_.FindById(id);
}
