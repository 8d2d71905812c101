#include "platform/CodePage.h"

#include <iconv.h>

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

// What iconv itself makes of the text in a code page.
static QByteArray IconvBytes(const char* codePage, const QString& text)
{
    iconv_t cd = iconv_open(codePage, "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codePage;
    QByteArray out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << codePage;
    iconv_close(cd);
    out.truncate(outPtr - out.data());
    return out;
}

TEST(CodePage, AsciiTextHasTheCodePagesOwnBytesInEveryCodePage)
{
    // Plain ASCII, with the bytes that are also trail bytes of GBK characters.
    const QString text = QStringLiteral("user=abc&key=0~@[\\]^_`{|}\x7f\t");
    for (const char* codePage : {"GBK", "CP936", "GB18030", "UTF-8", "UTF-16LE", "IBM037"}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SetAnsiCodePage(codePage));
        const QByteArray expected = IconvBytes(codePage, text);
        EXPECT_EQ(ToAnsi(text), expected);
        EXPECT_EQ(FromAnsi(expected), text);
    }
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
}
