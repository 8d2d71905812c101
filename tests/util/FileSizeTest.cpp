#include "util/FileSize.h"

#include <gtest/gtest.h>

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
