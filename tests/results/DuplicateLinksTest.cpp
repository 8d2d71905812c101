// Which results repeat an earlier one: the file an ed2k link names, and the first result of each
// file as the original, whatever order the links arrive in.
#include "results/DuplicateLinks.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Checks first how a link becomes a file key, then how results are compared by such keys.
// Ed2kFileKeyOf yields the hash in upper case and the size, or nothing for a link that is not a
// complete file link. TDuplicateLinks::Note takes a result's index and link and returns the index
// that has just turned out to be a duplicate, which need not be the one passed in. The calls in
// the second test build on each other, so their order matters.
const char* const kHash = "0123456789abcdef0123456789ABCDEF";

struct KeyCase {
    const char* link;
    const char* hash; // nullptr: the link names no file
    quint64 size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// A failing case then prints its link.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.link;
}

class Ed2kFileKeyCases : public ::testing::TestWithParam<KeyCase> { };

TEST_P(Ed2kFileKeyCases, HashAndSize)
{
    const KeyCase& c = GetParam();
    const std::optional<TEd2kFileKey> key = Ed2kFileKeyOf(QString::fromUtf8(c.link));
    if (!c.hash) {
        EXPECT_FALSE(key.has_value());
        return;
    }
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->hash, QString::fromLatin1(c.hash));
    EXPECT_EQ(key->size, c.size);
}

const char* const kUpper = "0123456789ABCDEF0123456789ABCDEF";

// 18446744073709551615 is 2^64 - 1, the largest size a quint64 holds; one more is refused and does
// not wrap to 0. The bad hashes have 31 digits or end in G, and one link lacks its closing "|/".
INSTANTIATE_TEST_SUITE_P(
    Links, Ed2kFileKeyCases,
    ::testing::Values(KeyCase{"ed2k://|file|a.avi|1048576|0123456789abcdef0123456789ABCDEF|/", kUpper, 1048576},
                      KeyCase{"ED2K://|FILE|名字 带空格.mkv|7|0123456789ABCDEF0123456789ABCDEF|h=XYZ|/", kUpper, 7},
                      KeyCase{"ed2k://|file|big.iso|18446744073709551615|0123456789ABCDEF0123456789ABCDEF|/", kUpper,
                              18446744073709551615ull},
                      KeyCase{"ed2k://|file|big.iso|18446744073709551616|0123456789ABCDEF0123456789ABCDEF|/", nullptr,
                              0},
                      KeyCase{"ed2k://|file|a.avi|-5|0123456789ABCDEF0123456789ABCDEF|/", nullptr, 0},
                      KeyCase{"ed2k://|file|a.avi|1 024|0123456789ABCDEF0123456789ABCDEF|/", nullptr, 0},
                      KeyCase{"ed2k://|file|a.avi||0123456789ABCDEF0123456789ABCDEF|/", nullptr, 0},
                      KeyCase{"ed2k://|file|a.avi|5|0123456789ABCDEF0123456789ABCDE|/", nullptr, 0},
                      KeyCase{"ed2k://|file|a.avi|5|0123456789ABCDEF0123456789ABCDEG|/", nullptr, 0},
                      KeyCase{"ed2k://|file|a.avi|5|0123456789ABCDEF0123456789ABCDEF", nullptr, 0},
                      KeyCase{"ed2k://|server|1.2.3.4|4661|/", nullptr, 0},
                      KeyCase{"magnet:?xt=urn:ed2k:0123456789ABCDEF0123456789ABCDEF", nullptr, 0},
                      KeyCase{"", nullptr, 0}),
    CaseName());

QString Link(const char* name, quint64 size, const char* hash = kHash)
{
    // Each arg call fills the lowest placeholder left, so a name containing "%2" would spoil the
    // link.
    return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(QLatin1String(name)).arg(size).arg(QLatin1String(hash));
}

TEST(DuplicateLinks, LaterResultsOfAFileAreItsDuplicates)
{
    TDuplicateLinks links;
    EXPECT_EQ(links.Note(0, Link("a.avi", 100)), std::nullopt) << "the first of its file";
    EXPECT_EQ(links.Note(1, Link("other name.avi", 100)), 1u) << "same hash and size, another name";
    EXPECT_EQ(links.Note(2, Link("a.avi", 101)), std::nullopt) << "same hash, another size";
    EXPECT_EQ(links.Note(3, Link("a.avi", 100, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")), std::nullopt) << "another hash";
    EXPECT_EQ(links.Note(4, Link("A.AVI", 100, "0123456789ABCDEF0123456789ABCDEF")), 4u) << "hash case folded";
    // Results without a file key are not duplicates of each other, so both 5 and 6 give nothing.
    EXPECT_EQ(links.Note(5, QString()), std::nullopt);
    EXPECT_EQ(links.Note(6, QStringLiteral("ed2k://|file|broken")), std::nullopt);
    EXPECT_EQ(links.Note(0, Link("a.avi", 100)), std::nullopt) << "noted again, still the original";

    // A link fetched late for an earlier result: that one becomes the original, and the one that
    // was the original so far its duplicate.
    EXPECT_EQ(links.Note(9, Link("late.avi", 7)), std::nullopt);
    // 8 is noted after 9 but stands before it, so the answer is 9, the result to mark now.
    EXPECT_EQ(links.Note(8, Link("late.avi", 7)), 9u);
    EXPECT_EQ(links.Note(10, Link("late.avi", 7)), 10u);

    // A new search starts afresh.
    links.Clear();
    // Result 1 was a duplicate of result 0 above; after Clear the same link counts as new.
    EXPECT_EQ(links.Note(1, Link("a.avi", 100)), std::nullopt);
}

} // namespace
