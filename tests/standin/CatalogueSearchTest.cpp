// The catalogue's search: which names match (every word occurs in the name, however long the
// word, and words are plain text whatever their characters), and in which order they come.
#include "StandinTestSupport.h"

#include "Catalogue.h"
#include "KeywordQuery.h"
#include "PgCatalogue.h"
#include "PostingChunk.h"
#include "SampleCatalogue.h"
#include "Sqlite.h"

#include <QRegularExpression>

#include <algorithm>
#include <random>
#include <set>

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<std::int64_t>;

// Every case runs against both stores.
class CatalogueTest : public ::testing::TestWithParam<StoreKind> {
protected:
    explicit CatalogueTest(const std::vector<TestResource>& names) : data(names, {}, GetParam()) { }
    TestDataFolder data;
    std::unique_ptr<CatalogueStore> store = OpenStore(data.Address());
    std::unique_ptr<StoreSession> session = store->Connect();

    Ids Found(const QString& keywords, int limit = 100, int offset = 0)
    {
        Ids ids;
        for (const Resource& r : session->Search(ParseKeywords(keywords), limit, offset))
            ids.push_back(r.id);
        return ids;
    }
    Ids FoundAsSet(const QString& keywords)
    {
        Ids ids = Found(keywords);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

const std::vector<TestResource> kMixed = {
    {"流浪地球.2019.1080p.mkv", 1},    // 1
    {"地球脉动 Planet Earth.mkv", 2},  // 2
    {"周杰伦 - 晴天.mp3", 3},          // 3
    {"晴天娃娃.txt", 4},               // 4
    {"A OR B \"quoted\" (x*).zip", 5}, // 5
    {"100%_done.txt", 6},              // 6
    {"100 done.txt", 7},               // 7
    {"NEAR(a b) name:abc.txt", 8},     // 8
    {"x.mp4", 9},                      // 9
    {"Matrix Reloaded 中字.avi", 10},  // 10
    {"abcd cde.txt", 11},              // 11: every gram of "abcde", but not the word
    {"Ünïcode ÉTÉ.txt", 12},           // 12
};

// A word longer than a database index entry can be, in name 13.
const std::string kLongWord(1000, 'q');

std::vector<TestResource> MixedNames()
{
    static const std::string longName = kLongWord + ".txt";
    std::vector<TestResource> names = kMixed;
    names.push_back({longName.c_str(), 13});
    return names;
}

class CatalogueMatches : public CatalogueTest {
protected:
    CatalogueMatches() : CatalogueTest(MixedNames()) { }
};

// The order: a name equal to the keywords (letter case ignored), then names holding every
// keyword as a whole word, then the other matches; shorter names first in each group, and the
// resource added first among names of one length.
const std::vector<TestResource> kRanked = {
    {"The Matrix.mkv", 1},
    {"Matrix.mkv", 2},
    {"matrix", 3},
    {"Matrixes of Feather.txt", 4},
    {"the", 5},
    {"Feather.txt", 6},
    {"THE", 7},
    {"周杰伦 - 晴天.mp3", 8},
    {"周杰伦晴天.mp3", 9},
    {"晴天 周杰伦.flac", 10},
    {"英雄.1987.mkv", 11},
    {"英雄.19875.mkv", 12},
    {"Harry.Potter.mkv", 13},
    {"Potter Harry", 14},
    {"Harry Potter", 15},
    {"HarryPotter.mkv", 16},
    {"x264-dl.mkv", 17},
    {"the x264-dl.mkv", 18},
    {"ax264-dl.mkv", 19},
    {"甲乙丙丁", 20},
    {"乙丙", 21},
    {"ax264-dl x264 dl.txt", 22}, // holds the words of x264-dl, but x264-dl only inside a word
    {"plumber.txt", 23},          // shorter names that hold plu inside a word ...
    {"plumbed.mkv", 24},
    {"a plu pie.txt", 25}, // ... than the one that holds it as a word
};

class CatalogueRanking : public CatalogueTest {
protected:
    CatalogueRanking() : CatalogueTest(kRanked) { }
};

} // namespace

TEST_P(CatalogueMatches, FindsEveryNameThatHoldsEveryWord)
{
    const struct {
        const char* keywords;
        Ids expected;
    } cases[] = {
        {"地球", {1, 2}},  // a two-character Chinese word
        {"流浪地球", {1}}, // a longer one: grams and a check of the name
        {"晴天", {3, 4}},
        {"晴天 周杰伦", {3}}, // two words, both required
        {"  晴天\t娃娃 ", {4}},
        {"matrix", {10}}, // letter case ignored
        {"MKV", {1, 2}},
        {"üNÏCODE été", {12}},                     // beyond A-Z too
        {"中", {10}},                              // a single character
        {"x", {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}, // ".txt" holds an x too
        {"earth 地球", {2}},
        {"地球 1080p", {1}},
        {"abcde", {}}, // every gram of the word, but not the word
        {"abcd", {11}},
        {"", {}},
        {"   ", {}},
        {"nothing-like-this", {}},
        {"鳄", {}},
        // Query syntax of any kind is plain text.
        {"OR", {5}},
        {"\"quoted\"", {5}},
        {"(x*)", {5}},
        {"*", {5}},
        {"\"", {5}},
        {"NEAR(a", {8}},
        {"name:abc", {8}},
        {"100%", {6}},
        {"%", {6}},
        {"_", {6}},
        {"0%_", {6}},
        {"100", {6, 7}},
        {"' OR 1=1 --", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoundAsSet(QString::fromUtf8(c.keywords)), c.expected) << c.keywords;
    EXPECT_EQ(Found(QString::fromStdString(kLongWord)), Ids{13});
    EXPECT_EQ(Found(QString::fromStdString(kLongWord + " txt")), Ids{13});
    EXPECT_EQ(Found("qqqq"), Ids{13});
}

TEST_P(CatalogueRanking, PutsEqualNamesThenWholeWordsThenTheRestShorterFirst)
{
    const struct {
        const char* keywords;
        Ids expected;
    } cases[] = {
        // Equal (5, 7: same length, added first first), whole word (1, 18), inside words (6, 4).
        {"the", {5, 7, 1, 18, 6, 4}},
        {"MATRIX", {3, 2, 1, 4}},
        // Chinese characters are words of their own: every occurrence is whole.
        {"晴天 周杰伦", {9, 10, 8}},
        {"乙丙", {21, 20}},
        // A keyword with inner punctuation is whole only where it is bounded.
        {"英雄.1987", {11, 12}},
        {"x264-dl", {17, 18, 19, 22}},
        // Two words: the equal name first, then the other names holding both as whole words.
        {"harry potter", {15, 14, 13, 16}},
        {"potter harry", {14, 15, 13, 16}},
        {"harry", {14, 15, 13, 16}},
        {"plu", {25, 23, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Found(QString::fromUtf8(c.keywords)), c.expected) << c.keywords;
    // Long words are searched in one pass over the names holding a rare gram, or in one over the
    // words index and another over the grams where every gram is frequent: the same order.
    std::unique_ptr<SqliteDb> db;
    std::unique_ptr<PgConnection> connection;
    std::unique_ptr<PgCatalogueSource> source;
    if (GetParam() == StoreKind::Sqlite) {
        db = OpenDataFolder(data.Folder());
    } else {
        connection = std::make_unique<PgConnection>(data.Address().database);
        source = std::make_unique<PgCatalogueSource>(*connection);
    }
    auto twoPasses = db ? std::make_unique<CatalogueReader>(*db, 0) : std::make_unique<CatalogueReader>(*source, 0);
    for (const auto& c : cases) {
        Ids ids;
        for (const Resource& r : twoPasses->Search(ParseKeywords(QString::fromUtf8(c.keywords)), 100, 0))
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.expected) << c.keywords << " in two passes";
    }
}

TEST_P(CatalogueRanking, PagesThroughTheSameOrder)
{
    // Short pages stop the search early, at every point between the kinds of matches.
    for (const char* keywords : {"the", "harry potter", "x264-dl", "英雄.1987", "MATRIX", "plu"}) {
        const Ids all = Found(QString::fromUtf8(keywords));
        for (int offset = 0; offset <= 7; ++offset) {
            for (int limit = 1; limit <= 3; ++limit) {
                Ids expected(all.begin() + std::min<size_t>(all.size(), offset),
                             all.begin() + std::min<size_t>(all.size(), offset + limit));
                EXPECT_EQ(Found(QString::fromUtf8(keywords), limit, offset), expected)
                    << keywords << " " << offset << " " << limit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothStores, CatalogueMatches, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });
INSTANTIATE_TEST_SUITE_P(BothStores, CatalogueRanking, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

TEST(PostingChunk, IntersectsArraysAndBitmapsAlike)
{
    std::mt19937 random(7);
    auto randomSet = [&random](size_t size) {
        std::set<std::uint16_t> set;
        while (set.size() < size)
            set.insert(static_cast<std::uint16_t>(random()));
        return set;
    };
    auto encode = [](const std::set<std::uint16_t>& set) {
        ChunkBuilder builder;
        for (std::uint16_t m : set)
            builder.Append(m);
        return builder.Encode();
    };
    // A third bitmap, dense or sparse, with members only in the first quarter (so that whole
    // blocks of the others' words drop out).
    std::set<std::uint16_t> firstQuarter;
    for (std::uint16_t m : randomSet(20000))
        firstQuarter.insert(m / 4);
    const std::set<std::uint16_t> thirds[] = {randomSet(50000), randomSet(1500), firstQuarter};
    // Sizes on both sides of the switch from arrays to bitmaps.
    for (size_t a : {0u, 1u, 10u, 1023u, 1024u, 30000u}) {
        for (size_t b : {1u, 500u, 1024u, 30000u}) {
            const std::set<std::uint16_t> setA = randomSet(a), setB = randomSet(b);
            const std::string bytesA = encode(setA), bytesB = encode(setB);
            EXPECT_EQ(ChunkView(bytesA).IsBitmap(), a >= kChunkArrayLimit);
            std::vector<std::uint16_t> expected, found;
            std::set_intersection(setA.begin(), setA.end(), setB.begin(), setB.end(), std::back_inserter(expected));
            std::vector<ChunkView> two{ChunkView(bytesA), ChunkView(bytesB)};
            IntersectChunks(two, found);
            EXPECT_EQ(found, expected) << a << " " << b;
            for (const std::set<std::uint16_t>& setC : thirds) {
                const std::string bytesC = encode(setC);
                std::vector<std::uint16_t> all;
                std::set_intersection(expected.begin(), expected.end(), setC.begin(), setC.end(),
                                      std::back_inserter(all));
                std::vector<ChunkView> three{ChunkView(bytesC), ChunkView(bytesA), ChunkView(bytesB)};
                IntersectChunks(three, found);
                EXPECT_EQ(found, all) << a << " " << b << " " << setC.size();
            }
            // Stored and read back, then added to: the same members and more.
            if (*setB.rbegin() < 65535) {
                ChunkBuilder more{ChunkView(bytesB)};
                more.Append(65535);
                std::vector<std::uint16_t> members(setB.begin(), setB.end());
                members.push_back(65535);
                EXPECT_EQ(more.Members(), members);
            }
        }
    }
    ChunkBuilder builder;
    builder.Append(5);
    EXPECT_THROW(builder.Append(5), std::logic_error);
}

TEST(KeywordQuery, RefusesTooManyWords)
{
    QStringList words;
    for (int i = 0; i < kMaxKeywordWords; ++i)
        words << QStringLiteral("w%1").arg(i);
    EXPECT_NO_THROW(ParseKeywords(words.join(QLatin1Char(' '))));
    words << QStringLiteral("one more");
    EXPECT_THROW(ParseKeywords(words.join(QLatin1Char(' '))), KeywordError);
}

TEST(SampleCatalogue, GivesVariedValidResources)
{
    SampleCatalogue samples;
    int chinese = 0, latinOnly = 0, video = 0, music = 0, other = 0;
    std::int64_t smallest = INT64_MAX, largest = 0;
    for (int i = 0; i < 2000; ++i) {
        const SampleResource r = samples.Next();
        ASSERT_FALSE(r.name.contains(QLatin1Char('|')));
        ASSERT_TRUE(
            QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(QString::fromStdString(r.hashHex)).hasMatch());
        const QString kind = QString::fromLatin1(ResourceKind(r.name));
        video += kind == QLatin1String("video");
        music += kind == QLatin1String("music");
        other += kind == QLatin1String("other");
        if (r.name.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            ++chinese;
        else
            ++latinOnly;
        smallest = std::min(smallest, r.size);
        largest = std::max(largest, r.size);
    }
    EXPECT_GT(video, 200);
    EXPECT_GT(music, 200);
    EXPECT_GT(other, 200);
    EXPECT_GT(chinese, 200);
    EXPECT_GT(latinOnly, 20);
    EXPECT_LT(smallest, 1024);
    EXPECT_GT(largest, 4ll << 30);
    // The same count always gives the same catalogue.
    SampleCatalogue again;
    EXPECT_EQ(again.Next().name, SampleCatalogue().Next().name);
}

TEST(ResourceKind, FollowsTheClientsExtensionTables)
{
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.MKV")), "video");
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.b.flac")), "music");
    EXPECT_STREQ(ResourceKind(QStringLiteral("a.zip")), "other");
    EXPECT_STREQ(ResourceKind(QStringLiteral("noextension")), "other");
}
