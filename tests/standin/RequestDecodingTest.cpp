// Reading the client's fields: the obscured values must come back exactly as the client's own
// encoders made them, and every malformed value must be refused.
#include "RequestDecoding.h"

#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Base64.h"
#include "util/Obscure.h"

#include <gtest/gtest.h>

TEST(RequestDecoding, UndoesTheClientsObscuringForShortLongAndChineseTexts)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("abc"),
        QStringLiteral("1"),
        QStringLiteral("Quillfen"),
        QStringLiteral("中文 流浪地球 2019"),
        // 57 code-page bytes and more: the Base64 form carries CR LF line breaks.
        QString(57, QLatin1Char('x')),
        QString(200, QChar(0x4E2D)) + QStringLiteral("end"),
        QStringLiteral("+/= & % \"quoted\" OR NEAR(a b) *"),
    };
    for (const QString& text : texts) {
        const QByteArray obscured = ToAnsi(ObscureText(text));
        EXPECT_EQ(Unobscure(obscured.toStdString(), "field"), text) << text.toStdString();
        // The search API's form: percent-encoded on top.
        const std::string encoded = UrlEncodeAnsi(obscured).toStdString();
        EXPECT_EQ(Unobscure(PercentDecode(encoded, true), "field"), text) << text.toStdString();
    }
}

TEST(RequestDecoding, RefusesMalformedValues)
{
    const std::string badObscured[] = {
        "abc",                                                                                 // not a multiple of four
        "@@@@",                                                                                // outside the alphabet
        "Y=Q=",                                                                                // padding inside
        "YQ== ",                                                                               // a space
        ToAnsi(ObscureText(QStringLiteral("a"))).toStdString() + "====",                       // too much padding
        SwapObscuredEnds(QString::fromLatin1(Base64EncodeAnsi("\xFF\xFF\xFF"))).toStdString(), // not GBK
        SwapObscuredEnds(QString::fromLatin1(Base64EncodeAnsi("ab\x81"))).toStdString(),       // cut GBK pair
    };
    for (const std::string& value : badObscured)
        EXPECT_THROW(Unobscure(value, "field"), BadRequest) << value;

    for (const char* value : {"%", "%4", "%G0", "abc%zz", "%%41"})
        EXPECT_THROW(PercentDecode(value, true), BadRequest) << value;
    EXPECT_EQ(PercentDecode("a+b%2B%e4%B8%ad", true), "a b+\xE4\xB8\xAD");
    EXPECT_EQ(PercentDecode("a+b", false), "a+b");

    EXPECT_THROW(DecodeUtf8("\xE4\xB8", "w"), BadRequest);
    EXPECT_THROW(DecodeUtf8("\xFF", "w"), BadRequest);
    EXPECT_EQ(DecodeUtf8("\xE4\xB8\xAD", "w"), QStringLiteral("中"));
}

TEST(RequestDecoding, SplitsRawFormBodiesAtTheFirstEqualsSign)
{
    const auto fields = SplitFormFields("UserName=JjYW&Password===YQ&Empty=");
    EXPECT_EQ(fields.at("UserName"), "JjYW");
    EXPECT_EQ(fields.at("Password"), "==YQ");
    EXPECT_EQ(fields.at("Empty"), "");
    EXPECT_TRUE(SplitFormFields("").empty());
    for (const char* body : {"garbage", "a=1&&b=2", "a=1&a=2", "=1", "a=1&"})
        EXPECT_THROW(SplitFormFields(body), BadRequest) << body;
    EXPECT_THROW(RequiredField(fields, "Missing"), BadRequest);
}
