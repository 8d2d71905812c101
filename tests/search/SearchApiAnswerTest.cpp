#include "search/SearchApiAnswer.h"

#include "AnswerPeers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Chinese characters and a space, so that keywords cut short or changed in encoding on the way
// into a record are noticed.
const QString kKeyWords = QStringLiteral("中文 abc");

TSearchApiAnswer Read(const char* utf8)
{
    return ReadSearchApiAnswer(QString::fromUtf8(utf8), kKeyWords);
}

// The reader gives what the earlier JSON reader gave: the same records, or a refusal from both.
void ExpectReadAsTheJsonReaderDid(const QString& text)
{
    SCOPED_TRACE(text.toStdString());
    // Only ESearchAnswerError counts as a refusal; another exception fails the test. The reader is
    // called outside this try block, so that its own refusal cannot be taken for one by the
    // reference.
    bool parsedOk = true;
    TSearchApiAnswer parsed;
    try {
        parsed = ParseSearchApiAnswer(text, kKeyWords);
    } catch (const ESearchAnswerError&) {
        parsedOk = false;
    }
    if (!parsedOk) {
        EXPECT_THROW(ReadSearchApiAnswer(text, kKeyWords), ESearchAnswerError);
        return;
    }
    const TSearchApiAnswer read = ReadSearchApiAnswer(text, kKeyWords);
    EXPECT_EQ(read.IsArray, parsed.IsArray);
    ASSERT_EQ(read.Records.size(), parsed.Records.size());
    for (size_t i = 0; i < parsed.Records.size(); ++i) {
        EXPECT_EQ(read.Records[i]->Caption, parsed.Records[i]->Caption) << i;
        EXPECT_EQ(read.Records[i]->Size, parsed.Records[i]->Size) << i;
        EXPECT_EQ(read.Records[i]->eMuleAddr, parsed.Records[i]->eMuleAddr) << i;
        EXPECT_EQ(read.Records[i]->KeyWords, parsed.Records[i]->KeyWords) << i;
    }
}

} // namespace

TEST(SearchApiAnswer, ElementsBecomeRecordsInOrder)
{
    // The elements differ in what they hold: one has an unused key, one gives its size as a
    // string, one has no name. Sizes are scaled by 1024: 1073741824 is 1024 cubed and gives "1.00
    // GB ", 1048576 gives "1.00 MB ", and 512 stays a plain count of bytes. The space at the end
    // belongs to the text.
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
    // Numbers keep the spelling of the answer, so 1.50e3 does not become 1500 and 0.10 keeps its
    // last zero. That also holds beyond 64 bits: 18446744073709551615 is the largest unsigned
    // 64-bit value, and the row after it is far larger. Objects and arrays are written back
    // without spaces, escapes in a plain string are decoded, and null gives an empty text.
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
        // The key after the value shows that reading goes on at the right place, also behind a
        // nested value or a number of 30 digits.
        const QByteArray text = QByteArray(R"([{"DIT_NAME": )") + c.value + R"(, "DIT_ED2K": "e"}])";
        const TSearchApiAnswer answer = Read(text.constData());
        ASSERT_EQ(answer.Records.size(), 1u) << c.value;
        EXPECT_EQ(answer.Records[0]->Caption, c.caption) << c.value;
        EXPECT_EQ(answer.Records[0]->eMuleAddr, QStringLiteral("e")) << c.value;
    }
}

TEST(SearchApiAnswer, ElementsThatAreNotObjectsGiveEmptyRecords)
{
    // Each element gives a record, so positions are kept and the object is still record 4. The
    // text "DIT_NAME" as a bare string or inside an array must not pass for a key. A missing size
    // reads as 0 bytes, and the keywords are set all the same.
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
    // The ignored text holds a second valid array, which would add three records if it were read.
    const TSearchApiAnswer answer = Read("  [{\"DIT_NAME\": \"a\"}]<!-- served by x -->[1,2,3] garbage {");
    ASSERT_TRUE(answer.IsArray);
    ASSERT_EQ(answer.Records.size(), 1u);
    EXPECT_EQ(answer.Records[0]->Caption, QStringLiteral("a"));
}

TEST(SearchApiAnswer, ValuesThatAreNotArrays)
{
    // Valid JSON of another form is not an error: it gives no records and leaves IsArray false.
    // Only IsArray tells it from "[]", which has no records either.
    for (const char* text : {"{\"DIT_NAME\": \"a\"}", "\"text\"", "42", "null", "[]"}) {
        const TSearchApiAnswer answer = Read(text);
        EXPECT_TRUE(answer.Records.empty()) << text;
        EXPECT_EQ(answer.IsArray, QByteArray(text) == "[]") << text;
    }
}

TEST(SearchApiAnswer, AnswersThatAreNotJsonFail)
{
    // Blank text has no first value at all. A cut-off or malformed array is refused as a whole,
    // even when its first element is complete.
    for (const char* text : {"", "   ", "<html><body>Server busy</body></html>", "[{\"DIT_NAME\": \"a\"}",
                             "[{\"DIT_NAME\": \"a\"},]", "{'DIT_NAME': 'a'}", "[1 2]"}) {
        EXPECT_THROW(Read(text), ESearchAnswerError) << text;
    }
}

// The earlier readers, kept beside the answer benchmark: the quick scanner read the usual answers
// and declined the rest, and what it read was what the JSON reader read; the reader reads all of
// them as the JSON reader did.
TEST(SearchApiAnswer, TheScannerReadsTheUsualFormAsTheJsonReaderDoes)
{
    // The half of a surrogate pair is added as a QChar, because a string literal cannot spell it.
    const QString loneSurrogate = QStringLiteral(R"([{"DIT_NAME": "a)") + QChar(0xD800) + QStringLiteral(R"("}])");
    // scanned is the result expected from the scanner. Declining says nothing about validity: 1.5
    // and the escaped quote are good JSON that it leaves to the full reader. Whole numbers are
    // read up to 18 digits here, while the 19 digits of 1234567890123456789 are declined although
    // they would fit into 64 bits.
    struct Case {
        QString answer;
        bool scanned;
    } cases[] = {
        {QStringLiteral(
             R"([{"DIT_NAME": "电影.avi", "DIT_SIZE": 1073741824, "DIT_ED2K": "ed2k://|file|a|1|AB|/", "X": 1},
                           {"DIT_NAME": "b.mp3", "DIT_SIZE": "1048576"}, {"DIT_SIZE": 512}, {}])"),
         true},
        {QStringLiteral("[]"), true},
        {QStringLiteral(" \r\n\t[ ] <html> trailing"), true},
        {QStringLiteral(R"([{"DIT_NAME":0,"DIT_SIZE":-42,"DIT_ED2K":123456789012345678}])"), true},
        {QStringLiteral(R"([{"DIT_NAME":true,"DIT_SIZE":false,"DIT_ED2K":null}])"), true},
        {QStringLiteral(R"([{"DIT_NAME":"a","DIT_NAME":"b","DIT_SIZE":"5","DIT_SIZE":null}])"), true},
        {QStringLiteral(R"([{"DIT_NAME":"😀 表情", "dit_name": "x"}])"), true},
        // Declined: numbers the scanner does not write back, escapes, nested values, other forms.
        {QStringLiteral(R"([{"DIT_SIZE":1234567890123456789}])"), false},
        {QStringLiteral(R"([{"DIT_SIZE":-0}])"), false},
        {QStringLiteral(R"([{"DIT_SIZE":1.5}])"), false},
        {QStringLiteral(R"([{"DIT_SIZE":1e3}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a\"b"}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":"\u4e2d"}])"), false},
        {QStringLiteral(R"([{"DIT\u005fNAME":"a"}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":{"a":1}}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":[]}])"), false},
        {QStringLiteral(R"([1, {"DIT_NAME":"a"}])"), false},
        {QStringLiteral(R"({"DIT_NAME":"a"})"), false},
        {QString(QChar(0xFEFF)) + QStringLiteral("[]"), false},
        {loneSurrogate, false},
        // Declined, and not JSON either.
        {QString(), false},
        {QStringLiteral(R"([{"DIT_SIZE":01}])"), false},
        {QStringLiteral(R"([{"DIT_SIZE":-}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":nul}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":nullx}])"), false},
        {QStringLiteral("[{\"DIT_NAME\":\"a\tb\"}]"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a" "b"}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a"},])"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a",}])"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a"})"), false},
        {QStringLiteral(R"([{"DIT_NAME":"a)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        ExpectReadAsTheJsonReaderDid(c.answer);
        TSearchApiAnswer scanned;
        scanned.Records.push_back(std::make_unique<TSearchObj>()); // must stay when declined
        ASSERT_EQ(ScanFlatSearchApiAnswer(c.answer, kKeyWords, scanned), c.scanned);
        if (!c.scanned) {
            // A declined answer leaves the caller's object as it was, even if the fault came after
            // elements that had already been scanned.
            EXPECT_EQ(scanned.Records.size(), 1u);
            continue;
        }
        // Called without a try block, so a text the scanner accepted but the reference refuses
        // fails the test. The counts must agree as well, which means the placeholder is gone: "[]"
        // has to end with no records.
        const TSearchApiAnswer parsed = ParseSearchApiAnswer(c.answer, kKeyWords);
        EXPECT_EQ(scanned.IsArray, parsed.IsArray);
        ASSERT_EQ(scanned.Records.size(), parsed.Records.size());
        for (size_t i = 0; i < parsed.Records.size(); ++i) {
            EXPECT_EQ(scanned.Records[i]->Caption, parsed.Records[i]->Caption) << i;
            EXPECT_EQ(scanned.Records[i]->Size, parsed.Records[i]->Size) << i;
            EXPECT_EQ(scanned.Records[i]->eMuleAddr, parsed.Records[i]->eMuleAddr) << i;
            EXPECT_EQ(scanned.Records[i]->KeyWords, parsed.Records[i]->KeyWords) << i;
        }
    }
}

// simdjson checks all of its input and On Demand reads lazily; neither may show: text after the
// first value is ignored whatever it holds, and a fault anywhere in the first value, also in a
// value that no record needs, refuses the whole answer.
TEST(SearchApiAnswer, ReadsWhatTheJsonReaderRead)
{
    for (const char* text :
         {// After the first value: an open string, control characters, unbalanced brackets.
          "[{\"DIT_NAME\": \"a\"}] \"open", "[{\"DIT_NAME\": \"a\"}]\n\"a\tb\"", "[[1]]]]", "[1]]", "[] {",
          "{\"DIT_NAME\": \"a\"} x", "42 x", "01", "-0.5e1x", "nullx", "true]", "\"s\" [", "\"s",
          // Values under keys no record needs, and elements that are not objects.
          "[{\"X\": {\"a\": [1, {\"b\": null}]}, \"DIT_NAME\": \"a\"}, [[]], \"s\", 1.5, false]",
          // Numbers and strings.
          "[{\"DIT_NAME\": -0, \"DIT_SIZE\": -0.0, \"DIT_ED2K\": 1E+2}]",
          "[{\"DIT_NAME\": 1e-400, \"DIT_SIZE\": 99999999999999999999, \"DIT_ED2K\": -9223372036854775809}]",
          "[{\"DIT_NAME\": 35e-22444444444444444444444444228, \"DIT_SIZE\": 0e99999999999999999999}]",
          "[{\"X\": 1e99999999999999999999}]", "35e-22444444444444444444444444228 x", "\n\rtrue\r\r\n",
          "[{\"DIT_NAME\": {\"\\u0001\\n\\\\/\": \"\\ud83d\\ude00\\u00e9\\t\\\"\"}}]",
          "[{\"DIT_NAME\": [-0, 1.0, \"\\u007f\", true, false]}]",
          // Faults, in the first value or after what a record needs.
          "[{\"DIT_NAME\": \"a\"}, {\"X\": nul}]", "[{\"DIT_NAME\": \"a\"}, {\"X\": [1 2]}]",
          "[{\"DIT_NAME\": \"a\", \"X\": {\"a\" 1}}]", "[{\"X\": \"\\q\"}]", "[{\"\\q\": 1}]", "[tru]",
          "[{\"DIT_NAME\": \"a\"}, {\"DIT_SIZE\": 01}]", "[{\"X\": 1e400}]", "[{\"X\": \"\\udc00\"}]",
          // Beyond a double's range, with more digits than simdjson reads exactly.
          "[{\"X\": 0.49999999999999999999999999999999999964e311}]", "0.49999999999999999999999999999999999964e311",
          "[{\"X\": \"\\ud800\"}]", "[{\"X\": [}]", "[{\"X\": {]}]", "[{\"X\": 1}}]", "{\"a\": 1]", "[1,,2]",
          "[{\"X\": \"a\u0001\"}]", "[1, \"key\": 3, 4]", "[{\"DIT_NAME\": [\"a\": 1]}]",
          "[{\"X\": [\"a\": 1], \"DIT_NAME\": \"b\"}]", "[{\"DIT_NAME\": \"a\" : 1}]",
          "\xEF\xBB\xBF[{\"DIT_NAME\": \"bom\"}]", " \xEF\xBB\xBF[]"}) {
        ExpectReadAsTheJsonReaderDid(QString::fromUtf8(text));
    }
}

TEST(SearchApiAnswer, AFaultAfterGoodElementsGivesNoRecords)
{
    // The comma at the end lets 200 copies stand in a row before the tail. Each tail breaks the
    // answer after those good elements, by a wrong bracket, a misspelt null or a missing end, and
    // the exception means that none of the 200 records reaches the caller.
    const QByteArray good = R"({"DIT_NAME": "a", "DIT_SIZE": 1, "DIT_ED2K": "e"},)";
    for (const char* tail :
         {R"({"DIT_NAME": "b", "X": [1, 2}])", R"({"DIT_NAME": "b"}, {"X": nulx}])", R"({"DIT_NAME": "b"})"}) {
        EXPECT_THROW(ReadSearchApiAnswer(QString::fromUtf8("[" + good.repeated(200) + tail), kKeyWords),
                     ESearchAnswerError)
            << tail;
    }
}

TEST(SearchApiAnswer, NestingDeeperThanTheLimitIsRefused)
{
    // depth must be at least 1, because with 0 the key "X" would have no value and the text would
    // not be JSON.
    auto nested = [](int depth) {
        return QStringLiteral("[{\"DIT_NAME\": \"a\", \"X\": ") + QStringLiteral("[").repeated(depth)
               + QStringLiteral("]").repeated(depth) + QStringLiteral("}]");
    };
    // The element and its object are two levels; the value under "X" adds the rest.
    const TSearchApiAnswer read = ReadSearchApiAnswer(nested(kMaxSearchAnswerDepth - 2), kKeyWords);
    ASSERT_EQ(read.Records.size(), 1u);
    EXPECT_EQ(read.Records[0]->Caption, QStringLiteral("a"));
    // The limit itself is still allowed: with limit - 2 brackets the answer above is exactly at
    // it, and one more bracket is refused. The last case must end in the same exception, where a
    // reader that recursed without a limit could run out of stack.
    EXPECT_THROW(ReadSearchApiAnswer(nested(kMaxSearchAnswerDepth - 1), kKeyWords), ESearchAnswerError);
    EXPECT_THROW(ReadSearchApiAnswer(nested(100000), kKeyWords), ESearchAnswerError);
}

// A long answer mixing one-, two- and three-byte characters, escapes and numbers between them
// gives every field exactly.
TEST(SearchApiAnswer, LongAnswersKeepEveryFieldsText)
{
    QString answer = QStringLiteral("[");
    // The lengths change from element to element, so the fields fall at ever different offsets:
    // "X" holds 0 to 16 two-byte characters, and the address is repeated one to four times. Names
    // with escapes come at the multiples of three, so a decoded string alternates with plain ones.
    for (int i = 0; i < 300; ++i) {
        const QString n = QString::number(i);
        answer += QStringLiteral("%1{\"DIT_ID\": %2, \"DIT_NAME\": \"%3\", \"X\": \"%4\", \"DIT_SIZE\": %5, "
                                 "\"DIT_ED2K\": \"%6\"}")
                      .arg(i ? QStringLiteral(",") : QString(), n,
                           i % 3 ? QStringLiteral("[字幕组] 电影 第%1集 café.mkv").arg(n)
                                 : QStringLiteral("esc \\\"%1\\\" \\u4e2d").arg(n),
                           QStringLiteral("é").repeated(i % 17), QString::number(1000 + 7 * i),
                           QStringLiteral("ed2k://|file|名%1|%2|/").arg(n).repeated(1 + i % 4));
    }
    answer += QStringLiteral("]");
    ExpectReadAsTheJsonReaderDid(answer);
    const TSearchApiAnswer read = ReadSearchApiAnswer(answer, kKeyWords);
    ASSERT_EQ(read.Records.size(), 300u);
    // These two captions are written out by hand, so a mistake that both readers shared would show
    // too. 299 is no multiple of three and has the plain name, while 3 has the one with escapes.
    EXPECT_EQ(read.Records[299]->Caption, QStringLiteral("[字幕组] 电影 第299集 café.mkv"));
    EXPECT_EQ(read.Records[3]->Caption, QStringLiteral("esc \"3\" 中"));
}
