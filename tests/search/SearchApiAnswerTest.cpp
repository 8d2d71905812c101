#include "search/SearchApiAnswer.h"

#include <gtest/gtest.h>

namespace {

const QString kKeyWords = QStringLiteral("中文 abc");

TSearchApiAnswer Read(const char* utf8)
{
    return ReadSearchApiAnswer(QString::fromUtf8(utf8), kKeyWords);
}

} // namespace

TEST(SearchApiAnswer, ElementsBecomeRecordsInOrder)
{
    const TSearchApiAnswer answer = Read(R"([
        {"DIT_NAME": "电影.avi", "DIT_SIZE": 1073741824, "DIT_ED2K": "ed2k://|file|a.avi|1073741824|AB|/", "X": 1},
        {"DIT_NAME": "b.mp3", "DIT_SIZE": "1048576"},
        {"DIT_SIZE": 512}
    ])");
    ASSERT_TRUE(answer.IsArray);
    ASSERT_EQ(answer.Records.size(), 3u);
    const TSearchObj& first = *answer.Records[0];
    EXPECT_EQ(first.KeyWords, kKeyWords);
    EXPECT_EQ(first.Caption, QStringLiteral("电影.avi"));
    EXPECT_EQ(first.Size, QStringLiteral("文件大小：1.00 GB "));
    EXPECT_EQ(first.eMuleAddr, QStringLiteral("ed2k://|file|a.avi|1073741824|AB|/"));
    EXPECT_TRUE(first.SearchUrl.isEmpty());
    EXPECT_TRUE(first.Referer.isEmpty());
    EXPECT_EQ(first.SourceIndex, 0);
    EXPECT_EQ(first.SourcePage, 0);
    EXPECT_EQ(answer.Records[1]->Size, QStringLiteral("文件大小：1.00 MB "));
    EXPECT_TRUE(answer.Records[1]->eMuleAddr.isEmpty());
    EXPECT_TRUE(answer.Records[2]->Caption.isEmpty());
    EXPECT_EQ(answer.Records[2]->Size, QStringLiteral("文件大小：512 Byte(s) "));
}

// How each kind of value under "DIT_NAME" reads as text.
TEST(SearchApiAnswer, ValuesReadAsTheirText)
{
    struct Case {
        const char* value;
        QString caption;
    } cases[] = {
        {R"("plain")", QStringLiteral("plain")},
        {"1073741824", QStringLiteral("1073741824")},
        {"-42", QStringLiteral("-42")},
        {"18446744073709551615", QStringLiteral("18446744073709551615")},
        {"123456789012345678901234567890", QStringLiteral("123456789012345678901234567890")},
        {"1.50e3", QStringLiteral("1.50e3")},
        {"0.10", QStringLiteral("0.10")},
        {"true", QStringLiteral("true")},
        {"null", QString()},
        {R"({"a": [1, "x", null, {}], "b": 2.5})", QStringLiteral(R"({"a":[1,"x",null,{}],"b":2.5})")},
        {R"([])", QStringLiteral("[]")},
        {R"("esc \"q\" \u4e2d")", QStringLiteral("esc \"q\" 中")},
    };
    for (const Case& c : cases) {
        const QByteArray text = QByteArray(R"([{"DIT_NAME": )") + c.value + R"(, "DIT_ED2K": "e"}])";
        const TSearchApiAnswer answer = Read(text.constData());
        ASSERT_EQ(answer.Records.size(), 1u) << c.value;
        EXPECT_EQ(answer.Records[0]->Caption, c.caption) << c.value;
        EXPECT_EQ(answer.Records[0]->eMuleAddr, QStringLiteral("e")) << c.value;
    }
}

TEST(SearchApiAnswer, ElementsThatAreNotObjectsGiveEmptyRecords)
{
    const TSearchApiAnswer answer = Read(R"([null, 5, "DIT_NAME", ["DIT_NAME", "x"], {"DIT_NAME": "ok"}])");
    ASSERT_EQ(answer.Records.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(answer.Records[i]->Caption.isEmpty()) << i;
        EXPECT_EQ(answer.Records[i]->KeyWords, kKeyWords) << i;
        EXPECT_EQ(answer.Records[i]->Size, QStringLiteral("文件大小：0 Byte(s) ")) << i;
    }
    EXPECT_EQ(answer.Records[4]->Caption, QStringLiteral("ok"));
}

TEST(SearchApiAnswer, NestedKeysAndLaterDuplicates)
{
    // Keys of nested objects are not the element's keys; a repeated key's last value counts.
    const TSearchApiAnswer answer =
        Read(R"([{"inner": {"DIT_NAME": "no"}, "list": [{"DIT_NAME": "no"}], "DIT_NAME": "a", "DIT_NAME": "b"}])");
    ASSERT_EQ(answer.Records.size(), 1u);
    EXPECT_EQ(answer.Records[0]->Caption, QStringLiteral("b"));
}

TEST(SearchApiAnswer, TextAfterTheFirstValueIsIgnored)
{
    const TSearchApiAnswer answer = Read("  [{\"DIT_NAME\": \"a\"}]<!-- served by x -->[1,2,3] garbage {");
    ASSERT_TRUE(answer.IsArray);
    ASSERT_EQ(answer.Records.size(), 1u);
    EXPECT_EQ(answer.Records[0]->Caption, QStringLiteral("a"));
}

TEST(SearchApiAnswer, ValuesThatAreNotArrays)
{
    for (const char* text : {"{\"DIT_NAME\": \"a\"}", "\"text\"", "42", "null", "[]"}) {
        const TSearchApiAnswer answer = Read(text);
        EXPECT_TRUE(answer.Records.empty()) << text;
        EXPECT_EQ(answer.IsArray, QByteArray(text) == "[]") << text;
    }
}

TEST(SearchApiAnswer, AnswersThatAreNotJsonFail)
{
    for (const char* text : {"", "   ", "<html><body>Server busy</body></html>", "[{\"DIT_NAME\": \"a\"}",
                             "[{\"DIT_NAME\": \"a\"},]", "{'DIT_NAME': 'a'}", "[1 2]"}) {
        EXPECT_THROW(Read(text), ESearchAnswerError) << text;
    }
}
