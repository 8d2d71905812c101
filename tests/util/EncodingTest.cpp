#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Base64.h"
#include "util/Obscure.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QByteArray EncodeStream(const QByteArray& input)
{
    QByteArray in = input;
    QByteArray out;
    QBuffer source(&in);
    QBuffer dest(&out);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    Base64EncodeStream(source, dest);
    return out;
}

} // namespace

TEST(UrlEncodeAnsi, Table)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {QStringLiteral("中文 a/b").toUtf8(), "%E4%B8%AD%E6%96%87+a%2Fb"},
        {"A-z_0.9!$'()*", "A-z_0.9!$'()*"},
        {"@", "@"},
        {"~", "%7E"},
        {"", ""},
        {"\"#%&+,/:;<=>?[\\]^`{|}", "%22%23%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
        {"\r\n\x7F\x80\xFF", "%0D%0A%7F%80%FF"},
        {QByteArray("ab\0cd", 5), "ab"}, // stops at the first zero byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncodeAnsi(c.in), c.out) << c.in.toStdString();
}

TEST(Base64Ansi, EncodeAndDecodeTable)
{
    struct Case {
        QByteArray plain;
        QByteArray encoded;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {QByteArray("\xFF\x00\x80", 3), "/wCA"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64EncodeAnsi(c.plain), c.encoded);
        EXPECT_EQ(Base64DecodeAnsi(c.encoded), c.plain);
    }
    EXPECT_EQ(Base64DecodeAnsi("YQ"), QByteArray());             // shorter than one group
    EXPECT_EQ(Base64DecodeAnsi("YWJjYQ"), QByteArray("abc"));    // trailing partial group ignored
    EXPECT_EQ(Base64DecodeAnsi("YQ==YWJj"), QByteArray("aabc")); // decoding goes on after padding
}

TEST(Base64Ansi, DecodingArbitraryBytesNeverCrashes)
{
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(static_cast<char>(i));
    EXPECT_EQ(Base64DecodeAnsi(every).size(), 192);
    EXPECT_EQ(Base64DecodeAnsi(QByteArray(1 << 20, '=')).size(), (1 << 20) / 4);
}

TEST(Base64EncodeStream, LineBreaksEvery76Characters)
{
    EXPECT_EQ(EncodeStream(""), QByteArray());
    EXPECT_EQ(EncodeStream("abc"), QByteArray("YWJj"));
    const QByteArray line57 = EncodeStream(QByteArray(57, 'a'));
    EXPECT_EQ(line57.size(), 78);
    EXPECT_TRUE(line57.endsWith("\r\n"));
    const QByteArray line58 = EncodeStream(QByteArray(58, 'a'));
    EXPECT_EQ(line58.left(78), line57);
    EXPECT_EQ(line58.mid(78), QByteArray("YQ=="));
    // Blocks of 510 bytes: the line counter runs across blocks, and padding only at the end.
    const QByteArray big = EncodeStream(QByteArray(1021, 'x'));
    const QList<QByteArray> lines = big.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 77) << i; // 76 characters and the CR
    EXPECT_EQ(Base64DecodeAnsi(QByteArray(big).replace("\r\n", "")), QByteArray(1021, 'x'));
}

TEST(ObscureText, SwapsTheEndsOfTheBase64Form)
{
    EXPECT_EQ(ObscureText(QStringLiteral("abc")), QStringLiteral("JjYW"));
    EXPECT_EQ(ObscureText(QStringLiteral("a")), QStringLiteral("==YQ"));
    EXPECT_EQ(ObscureText(QString()), QString());
    // The Base64 form is taken of the code-page bytes.
    EXPECT_EQ(SwapObscuredEnds(ObscureText(QStringLiteral("中文"))),
              QString::fromLatin1(Base64EncodeAnsi(ToAnsi(QStringLiteral("中文")))));
}

TEST(ObscureText, LongTextKeepsItsMiddleAndIsItsOwnInverse)
{
    const QString text = QStringLiteral("x").repeated(120); // Base64 with line breaks
    const QString base64 = Base64EncodeText(text);
    const QString obscured = ObscureText(text);
    ASSERT_EQ(obscured.size(), base64.size());
    const int n = kObscureSwapCap;
    EXPECT_EQ(obscured.left(n), base64.right(n));
    EXPECT_EQ(obscured.right(n), base64.left(n));
    EXPECT_EQ(obscured.mid(n, base64.size() - 2 * n), base64.mid(n, base64.size() - 2 * n));
    EXPECT_EQ(SwapObscuredEnds(obscured), base64);
}
