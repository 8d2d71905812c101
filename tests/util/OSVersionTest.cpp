/*
 * Checks how a platform number with a major and minor version becomes an edition name, how that
 * name joins the build text, and how the resulting line picks the interface font. The tests follow
 * that path: lines of the form built in the second are what the font rule searches in the third.
 * The font settings are globals, so the last test sets them anew for each case.
 */
#include "util/OSVersion.h"
#include "settings/UnitGlobalVars.h"

#include <gtest/gtest.h>

TEST(OSVersion, EditionTable)
{
    // Minor versions 1 and 10 give the same edition on platforms 1 and 2. An unlisted version
    // gives "9x" on platform 1 but an empty name on platform 2.
    struct Case {
        int platform, major, minor;
        const char* edition;
    } cases[] = {
        {0, 3, 1, "32"},   {1, 4, 0, "95"},       {1, 4, 10, "98"},    {1, 4, 1, "98"},   {1, 4, 90, "Me"},
        {1, 4, 3, "9x"},   {2, 3, 51, "NT 3.51"}, {2, 4, 0, "NT 4.0"}, {2, 5, 0, "2000"}, {2, 5, 1, "XP"},
        {2, 5, 2, "2003"}, {2, 6, 0, "Vista"},    {2, 6, 1, "7"},      {2, 6, 10, "7"},   {2, 6, 2, ""},
        {2, 3, 1, ""},     {2, 10, 0, ""},        {3, 5, 1, "??"},     {-1, 0, 0, "??"},  {1, 4, -1, "9x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSEditionText(c.platform, c.major, c.minor), QString::fromLatin1(c.edition))
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(OSVersion, FullTexts)
{
    EXPECT_EQ(FormatOSVersionText(2, 5, 1, FormatOSBuildText(5, 1, 2600, "Service Pack 3")),
              QStringLiteral("Windows XP  5.1 build 2600 Service Pack 3"));
    // An empty edition keeps the spaces around it, one before and two after, hence three in a row.
    EXPECT_EQ(FormatOSVersionText(2, 6, 2, FormatOSBuildText(6, 2, 9200, "")),
              QStringLiteral("Windows   6.2 build 9200"));
    EXPECT_EQ(FormatOSVersionText(2, 5, 1, FormatOSBuildText(5, 1, 2600, " \t")),
              QStringLiteral("Windows XP  5.1 build 2600"));
    EXPECT_EQ(FormatOSVersionText(2, 5, 1, QByteArray()), QStringLiteral("Windows XP  "));
    // This system has no Windows version: neither marker is found and the fonts stay.
    EXPECT_FALSE(GetOSVersionText().contains(QLatin1String("Windows XP")));
    EXPECT_FALSE(GetOSVersionText().contains(QLatin1String("Windows 2003")));
}

TEST(FontRule, XpAnd2003PickTahoma)
{
    struct Case {
        const char* os;
        int size, charset;
        const char* font;
    } cases[] = {
        {"Windows XP  5.1 build 2600 Service Pack 3", 8, 134, "Tahoma"},
        {"Windows 2003  5.2 build 3790", 8, 134, "Tahoma"},
        {"Windows 7  6.1 build 7601 Service Pack 1", 8, 1, "微软雅黑"},
        {"Windows   6.2 build 9200", 8, 1, "微软雅黑"},
        {"windows xp", 8, 1, "微软雅黑"}, // the test is case-sensitive
    };
    for (const Case& c : cases) {
        // Set back each time, because the rule leaves the globals alone for other systems and
        // Tahoma from an earlier case would stay.
        UiFontSize = 8;
        UiFontCharset = 1;
        UiFontName = QStringLiteral("微软雅黑");
        ApplyFontRule(QString::fromUtf8(c.os));
        EXPECT_EQ(UiFontSize, c.size) << c.os;
        EXPECT_EQ(UiFontCharset, c.charset) << c.os;
        EXPECT_EQ(UiFontName, QString::fromUtf8(c.font)) << c.os;
    }
}
