#include "Catalogue.h"

#include "TermIndex.h"

#include <QStringList>

#include <algorithm>

namespace {

const QStringList kVideoExtensions = {"avi", "mpeg", "mpg", "dat", "ra", "rm", "rmvb", "mov", "qt",
                                      "asf", "wmv", "3gp", "ts", "vob", "mkv", "tp", "mp4"};
const QStringList kMusicExtensions = {"mp3", "wma", "aac", "ac3", "ogg", "flac", "ape", "m4a", "amr",
                                      "midi", "mid", "mka", "cda", "voc", "aif", "svx", "snd", "vqf"};

// Index entries gathered in memory are written once this many are waiting.
constexpr size_t kFlushPostings = 64'000'000;

constexpr std::int64_t kChunkMask = (std::int64_t(1) << kChunkKeyBits) - 1;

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

// Resets a kept statement on every way out, so that it holds no read lock between requests.
struct ResetOnExit {
    SqliteStatement& statement;
    ~ResetOnExit() { statement.Reset(); }
};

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
    return "ed2k://|file|" + name.toStdString() + "|" + std::to_string(size) + "|" + hashHex + "|/";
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
        throw std::invalid_argument("a resource name must not be longer than " + std::to_string(kMaxNameLength) +
                                    " characters");
    if (size < 0)
        throw std::invalid_argument("a resource size must not be negative");
    if (!IsHash(hash))
        throw std::invalid_argument("an ed2k hash has 32 hexadecimal digits");
    return folded;
}

struct CatalogueWriter::Pending {
    std::unordered_map<std::pair<GramKey, std::int64_t>, ChunkBuilder, GramChunkHash> grams;
    std::unordered_map<std::u32string, std::map<std::int64_t, ChunkBuilder>> words;
    size_t postings = 0;
    std::vector<GramKey> gramScratch;
    std::vector<std::u32string> wordScratch;
};

CatalogueWriter::CatalogueWriter(SqliteDb& db)
    : db_(db),
      insertResource_(db.Prepare(
          "INSERT INTO resources(rank, id, name, size, hash, ed2k, kind) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
      lastRankOfLength_(db.Prepare("SELECT max(rank) FROM resources WHERE rank >= ?1 AND rank < ?2")),
      holds_(db.Prepare("SELECT 1 FROM resources WHERE hash = ?1 AND size = ?2 LIMIT 1")),
      pending_(std::make_unique<Pending>())
{
    SqliteStatement lastId = db.Prepare("SELECT coalesce(max(id), 0) FROM resources");
    lastId.Step();
    nextId_ = lastId.ColumnInt64(0) + 1;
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
    ResetOnExit reset{holds_};
    holds_.Bind(1, UpperHex(hashHex)).Bind(2, size);
    return holds_.Step();
}

std::int64_t CatalogueWriter::NextRank(std::int64_t length)
{
    auto it = nextRank_.find(length);
    if (it == nextRank_.end()) {
        ResetOnExit reset{lastRankOfLength_};
        lastRankOfLength_.Bind(1, length * kRanksPerLength).Bind(2, (length + 1) * kRanksPerLength);
        lastRankOfLength_.Step();
        const std::int64_t next =
            lastRankOfLength_.ColumnIsNull(0) ? length * kRanksPerLength : lastRankOfLength_.ColumnInt64(0) + 1;
        it = nextRank_.emplace(length, next).first;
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
    insertResource_.Bind(1, rank)
        .Bind(2, id)
        .Bind(3, name.toStdString())
        .Bind(4, size)
        .Bind(5, hashUpper)
        .Bind(6, link.empty() ? Ed2kLink(name, size, hashUpper) : link)
        .Bind(7, ResourceKind(name));
    insertResource_.Run();

    const std::int64_t chunk = rank >> 16;
    const auto member = static_cast<std::uint16_t>(rank & 0xFFFF);
    Pending& p = *pending_;
    NameGrams(folded, p.gramScratch);
    for (GramKey gram : p.gramScratch)
        p.grams[{gram, chunk}].Append(member);
    NameWords(folded, p.wordScratch);
    for (const std::u32string& word : p.wordScratch)
        p.words[word][chunk].Append(member);
    p.postings += p.gramScratch.size() + p.wordScratch.size();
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
    Pending& p = *pending_;
    TermIndexWriter index(db_);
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
    pending_ = std::make_unique<Pending>();
}

void RebuildCatalogue(SqliteDb& db, const std::string& fromTable)
{
    CatalogueWriter writer(db);
    // Older tables stored the link only; its hash field is the resource's hash.
    SqliteStatement rows = db.Prepare("SELECT id, name, size, ed2k FROM " + fromTable + " ORDER BY id");
    while (rows.Step()) {
        const std::string link = rows.ColumnText(3);
        std::string hash;
        const size_t end = link.rfind('|', link.size() >= 2 ? link.size() - 2 : 0);
        if (end != std::string::npos && end >= 32)
            hash = link.substr(end - 32, 32);
        writer.AddRow(rows.ColumnInt64(0), QString::fromStdString(rows.ColumnText(1)), rows.ColumnInt64(2), hash, link);
    }
    writer.Finish();
}

// One search: the index walked chunk by chunk in rank order, through one cursor per term.
class CatalogueReader::Run {
public:
    Run(CatalogueReader& reader, const KeywordQuery& query);
    ~Run();
    // The ranks of the first `need` results, best first.
    std::vector<std::int64_t> Ranked(size_t need);
    // The row of a result (once each: rows read for checking names are handed over).
    Resource TakeRow(std::int64_t rank);

private:
    struct Cursor {
        Cursor(SqliteStatement* s, TermInfo term) : statement(s), id(term.id), count(term.count) {}
        SqliteStatement* statement = nullptr;
        std::int64_t id = 0; // 0: a term that no name holds
        std::int64_t count = 0;
        bool valid = false;
        std::int64_t chunk = 0;
        ChunkView view;
        void Seek(std::int64_t from)
        {
            valid = false;
            if (id == 0)
                return;
            statement->Reset();
            statement->Bind(1, id << kChunkKeyBits | std::min(from, kChunkMask)).Bind(2, (id + 1) << kChunkKeyBits);
            Next();
        }
        void Next()
        {
            valid = id != 0 && statement->Step();
            if (valid) {
                chunk = statement->ColumnInt64(0) & kChunkMask;
                view = ChunkView(statement->ColumnBlob(1));
            }
        }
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
    void PickGrams(const KeywordWord& word, std::vector<GramKey>& picked);
    Resource ReadRow(std::int64_t rank);
    const std::u32string& FoldedName(std::int64_t rank);
    bool EqualsQuery(std::int64_t rank);
    bool HoldsAsWholeWords(std::int64_t rank);
    bool HoldsEveryWord(std::int64_t rank);
    bool NameHoldsAsWholeWords(std::int64_t rank);

    CatalogueReader& reader_;
    const KeywordQuery& query_;
    std::vector<Cursor> cursors_;
    std::vector<Cursor*> gramSet_;  // names holding every gram
    std::vector<Cursor*> wholeSet_; // ... and every index word of the keywords
    bool wholeNeedsCheck_ = false;  // whole-word matches are told only by the name
    bool holdNeedsCheck_ = false;   // some keyword is longer than its grams tell
    bool everyMatchWhole_ = true;   // no keyword holds letters or digits that can touch others
    std::unordered_map<std::int64_t, Fetched> fetched_;
    std::vector<std::uint16_t> members_;
    std::vector<ChunkView> views_;
};

CatalogueReader::Run::Run(CatalogueReader& reader, const KeywordQuery& query) : reader_(reader), query_(query)
{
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
        wholeNeedsCheck_ |= w.whole == KeywordWord::Whole::ByCheck ||
                            (w.whole == KeywordWord::Whole::Always && !w.gramsExact);
        holdNeedsCheck_ |= !w.gramsExact;
        everyMatchWhole_ &= w.whole == KeywordWord::Whole::Always;
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    auto statement = [this](size_t index) {
        while (reader_.cursorStatements_.size() <= index)
            reader_.cursorStatements_.push_back(
                reader_.db_.Prepare("SELECT key, members FROM index_chunks WHERE key >= ?1 AND key < ?2 ORDER BY key"));
        return &reader_.cursorStatements_[index];
    };
    cursors_.reserve(grams.size() + words.size());
    for (GramKey gram : grams)
        cursors_.emplace_back(statement(cursors_.size()), reader_.terms_.Find(TermKind::Gram, GramText(gram)));
    for (const std::u32string& word : words)
        cursors_.emplace_back(statement(cursors_.size()), reader_.terms_.Find(TermKind::Word, Utf8(word)));
    for (size_t i = 0; i < cursors_.size(); ++i) {
        if (i < grams.size())
            gramSet_.push_back(&cursors_[i]);
        wholeSet_.push_back(&cursors_[i]);
    }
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
        candidates.push_back({reader_.terms_.Find(TermKind::Gram, GramText(word.grams[i])).count, word.gramAt[i],
                              word.grams[i]});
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

CatalogueReader::Run::~Run()
{
    for (Cursor& c : cursors_)
        c.statement->Reset();
    reader_.byRank_.Reset();
}

template <typename Visit>
void CatalogueReader::Run::Scan(std::vector<Cursor*>& cursors, std::int64_t low, std::int64_t high, Visit visit)
{
    if (cursors.empty())
        return;
    for (Cursor* c : cursors)
        c->Seek(low);
    for (;;) {
        std::int64_t target = low;
        for (Cursor* c : cursors) {
            if (!c->valid)
                return;
            target = std::max(target, c->chunk);
        }
        if (target > high)
            return;
        bool aligned = true;
        for (Cursor* c : cursors) {
            if (c->chunk < target)
                c->Seek(target);
            if (!c->valid)
                return;
            aligned &= c->chunk == target;
        }
        if (!aligned)
            continue;
        views_.clear();
        for (Cursor* c : cursors)
            views_.push_back(c->view);
        IntersectChunks(views_, members_);
        if (!members_.empty() && !visit(target, members_))
            return;
        for (Cursor* c : cursors)
            c->Next();
    }
}

Resource CatalogueReader::Run::ReadRow(std::int64_t rank)
{
    SqliteStatement& row = reader_.byRank_;
    row.Reset();
    row.Bind(1, rank);
    if (!row.Step())
        throw SqliteError("the catalogue's index names a resource that it does not hold");
    Resource r{row.ColumnInt64(0), row.ColumnText(1), row.ColumnInt64(2), row.ColumnText(3)};
    row.Reset();
    return r;
}

const std::u32string& CatalogueReader::Run::FoldedName(std::int64_t rank)
{
    auto it = fetched_.find(rank);
    if (it == fetched_.end()) {
        Fetched f{ReadRow(rank), {}};
        f.folded = FoldedText(QString::fromStdString(f.resource.name));
        it = fetched_.emplace(rank, std::move(f)).first;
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
    Scan(wholeSet_, (length * kRanksPerLength) >> 16, (((length + 1) * kRanksPerLength) >> 16) - 1,
         [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
             for (std::uint16_t m : members) {
                 const std::int64_t rank = chunk << 16 | m;
                 if (EqualsQuery(rank))
                     equal.push_back(rank);
                 if (equal.size() >= need)
                     return false;
             }
             return true;
         });
    ranked = equal;
    if (ranked.size() >= need)
        return ranked;

    // When every name holding the grams is read anyway and few names hold the rarest gram, one
    // pass over them tells the whole-word matches from the others by the name (a keyword that
    // occurs as a whole word holds its index words as words of the name), instead of a pass
    // over the words index and another over the grams, each the length of the catalogue.
    const bool fewCandidates =
        !gramSet_.empty() && std::any_of(gramSet_.begin(), gramSet_.end(),
                                         [this](const Cursor* c) { return c->count <= reader_.onePassCandidates_; });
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
    bool complete = true;
    Scan(wholeSet_, 0, INT64_MAX, [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
        for (std::uint16_t m : members) {
            const std::int64_t rank = chunk << 16 | m;
            if (!HoldsAsWholeWords(rank))
                continue;
            whole.push_back(rank);
            if (holds(equal, rank))
                continue;
            ranked.push_back(rank);
            if (ranked.size() >= need) {
                complete = false;
                return false;
            }
        }
        return true;
    });
    if (!complete || everyMatchWhole_)
        return ranked;

    // The other names that hold every keyword (fewer than need names hold them as whole words).
    Scan(gramSet_, 0, INT64_MAX, [&](std::int64_t chunk, const std::vector<std::uint16_t>& members) {
        for (std::uint16_t m : members) {
            const std::int64_t rank = chunk << 16 | m;
            if (holds(whole, rank) || holds(equal, rank) || !HoldsEveryWord(rank))
                continue;
            ranked.push_back(rank);
            if (ranked.size() >= need)
                return false;
        }
        return true;
    });
    return ranked;
}

Resource CatalogueReader::Run::TakeRow(std::int64_t rank)
{
    auto it = fetched_.find(rank);
    if (it != fetched_.end())
        return std::move(it->second.resource);
    return ReadRow(rank);
}

CatalogueReader::CatalogueReader(SqliteDb& db, std::int64_t onePassCandidates)
    : db_(db),
      onePassCandidates_(onePassCandidates),
      terms_(db),
      begin_(db.Prepare("BEGIN")),
      commit_(db.Prepare("COMMIT")),
      byRank_(db.Prepare("SELECT id, name, size, ed2k FROM resources WHERE rank = ?1")),
      byId_(db.Prepare("SELECT id, name, size, ed2k FROM resources WHERE id = ?1"))
{
}

CatalogueReader::~CatalogueReader() = default;

std::vector<Resource> CatalogueReader::Search(const KeywordQuery& query, int limit, std::int64_t offset)
{
    std::vector<Resource> results;
    if (limit <= 0 || offset < 0)
        return results;
    // One read transaction for the whole search: one snapshot of the catalogue, however many
    // statements the search steps (an import may commit meanwhile), and no transaction per row.
    begin_.Run();
    struct EndRead {
        SqliteStatement& commit;
        ~EndRead()
        {
            try {
                commit.Run();
            } catch (const SqliteError&) {
                // Ending a read cannot lose anything; the next BEGIN reports a lasting fault.
            }
        }
    } endRead{commit_};
    Run run(*this, query);
    const std::vector<std::int64_t> ranked = run.Ranked(static_cast<size_t>(offset) + static_cast<size_t>(limit));
    if (ranked.size() > static_cast<size_t>(offset))
        results.reserve(ranked.size() - static_cast<size_t>(offset));
    for (size_t i = static_cast<size_t>(offset); i < ranked.size(); ++i)
        results.push_back(run.TakeRow(ranked[i]));
    return results;
}

std::optional<Resource> CatalogueReader::Find(std::int64_t id)
{
    ResetOnExit reset{byId_};
    byId_.Bind(1, id);
    if (!byId_.Step())
        return std::nullopt;
    return Resource{byId_.ColumnInt64(0), byId_.ColumnText(1), byId_.ColumnInt64(2), byId_.ColumnText(3)};
}
