#include "util/FileSize.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(FormatFileSize, UnitBoundaries)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0 Byte(s) "},
        {"1023", "1023 Byte(s) "},
        {"1024", "1.00 KB "},
        {"1048575", "1024.00 KB "},
        {"1048576", "1.00 MB "},
        {"1073741823", "1024.00 MB "},
        {"1073741824", "1.00 GB "},
        {"2147483647", "2.00 GB "},
        {"-2048", "-2048 Byte(s) "},
        {"  1536", "1.50 KB "},
        {"+1024", "1.00 KB "},
        // Beyond 32 bits the real size shows; text that is no number shows as nothing.
        {"5368709120", "5.00 GB "},
        {"abc", "0 Byte(s) "},
        {"", "0 Byte(s) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileSize(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The two decimals are worked out in integers; they must be exactly the digits Qt's own
// formatting of the divided size gives, ties and the largest counts included.
TEST(FormatFileSize, TwoDecimalsAsQtFormatsTheDividedSize)
{
    struct Unit {
        int shift;
        const char* name;
    } units[] = {{10, "KB"}, {20, "MB"}, {30, "GB"}};
    for (const Unit& unit : units) {
        const qint64 one = qint64(1) << unit.shift;
        std::vector<qint64> sizes;
        // 65536 sizes from one unit up: every remainder of a division by 1024 for KB, odd steps
        // through the others.
        const qint64 step = (one >> 10) | 1;
        for (qint64 size = one; size < one * 65; size += step)
            sizes.push_back(size);
        // Exact halves of a hundredth: size * 100 = (2m + 1) * 2^(shift - 1).
        for (qint64 m = 0; sizes.size() < 200000 && m < 20000; ++m) {
            const qint64 v = (2 * m + 1) * (one / 2);
            if (v % 100 == 0 && v / 100 >= one)
                sizes.push_back(v / 100);
        }
        // Around the largest count a double holds exactly, and beyond it.
        for (qint64 size : {(qint64(1) << 53) - 1, qint64(1) << 53, (qint64(1) << 53) + 1, (qint64(1) << 62) + 12345,
                            std::numeric_limits<qint64>::max()})
            if (size >= one && (unit.shift == 30 || size < one * 1024))
                sizes.push_back(size);
        for (qint64 size : sizes) {
            const QString expected = QString::number(static_cast<double>(size) / static_cast<double>(one), 'f', 2)
                                     + QLatin1Char(' ') + QLatin1String(unit.name) + QLatin1Char(' ');
            ASSERT_EQ(FormatFileSize(QString::number(size)), expected) << size;
        }
    }
}

TEST(SizeTextBytes, ReadsTheSizeAsTilesAndPagesWriteIt)
{
    constexpr double kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    const struct {
        const char* text;
        std::optional<double> bytes;
    } cases[] = {
        {"文件大小：1.50 GB ", 1.5 * kGB},
        {"文件大小：1023 Byte(s) ", 1023},
        {"700MB", 700 * kMB},
        {"1,5 gb", 1.5 * kGB},
        {"2 TB", 2 * kGB * 1024},
        {"12 B", 12},
        {"12 Bytes", 12},
        {"3 files, 4.00 KB", 4 * kKB}, // a number without a unit is not the size
        {"", std::nullopt},
        {"文件大小：", std::nullopt},
        {"1999", std::nullopt},
        {"v2.0 beta", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeTextBytes(QString::fromUtf8(c.text)), c.bytes) << c.text;
}
