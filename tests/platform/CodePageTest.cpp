#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsChineseAndAsciiThroughGbk)
{
    const QString text = QStringLiteral("中文 abc 搜索");
    const QByteArray gbk = ToAnsi(text);
    EXPECT_EQ(gbk, QByteArray("\xD6\xD0\xCE\xC4 abc \xCB\xD1\xCB\xF7"));
    EXPECT_EQ(FromAnsi(gbk), text);
}

TEST(CodePage, CharactersGbkCannotHoldBecomeQuestionMarks)
{
    // An emoji (a surrogate pair) and a Hangul syllable are outside GBK; each becomes one "?".
    EXPECT_EQ(ToAnsi(QStringLiteral("a😀b한c")), QByteArray("a?b?c"));
    // A lone surrogate is not a character at all.
    EXPECT_EQ(ToAnsi(QString(QChar(0xD800)) + QLatin1Char('x')), QByteArray("?x"));
}

TEST(CodePage, InvalidBytesDecodeWithoutLosingTheRest)
{
    // 0xFF is never valid in GBK; a lead byte at the end is incomplete.
    const QString decoded = FromAnsi(QByteArray("ab\xFF"
                                                "cd\xD6",
                                                6));
    EXPECT_TRUE(decoded.startsWith(QLatin1String("ab")));
    EXPECT_TRUE(decoded.contains(QLatin1String("cd")));
    EXPECT_TRUE(decoded.contains(QChar(0xFFFD)));
}

TEST(CodePage, EmptyAndHugeInputs)
{
    EXPECT_TRUE(ToAnsi(QString()).isEmpty());
    EXPECT_TRUE(FromAnsi(QByteArray()).isEmpty());
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(static_cast<char>(i));
    const QByteArray huge = every.repeated(4096); // 1 MiB of every byte value
    EXPECT_FALSE(FromAnsi(huge).isEmpty());
    const QString text = QStringLiteral("中").repeated(200000);
    EXPECT_EQ(ToAnsi(text).size(), 400000);
}

TEST(CodePage, UnknownCodePageNameIsRefused)
{
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(AnsiCodePage(), QByteArray("GBK"));
}
