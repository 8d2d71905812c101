// Lookups of the tag model: attributes by name, tags by name and attribute, list and stack
// edges, a tag's Text, and integer attribute values.
#include "HtmlTestSupport.h"

#include "html/HtmlText.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(TagModel, MissingAndEmptyAttributesDifferOnlyInAttributeByName)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<input checked B=1 b=2>"));
    const TclHtmlTag* tag = parser.Tags().Items(0);
    EXPECT_EQ(tag->AttributeValue(u"missing"), QString());
    EXPECT_EQ(tag->AttributeByName(u"missing"), nullptr);
    // QString compares a null and an empty string as equal, so AttributeValue gives the same
    // answer here as for the missing name. Code that must know whether a bare attribute such as
    // "checked" is present has to test AttributeByName for null.
    EXPECT_EQ(tag->AttributeValue(u"CHECKED"), QString());
    ASSERT_NE(tag->AttributeByName(u"CHECKED"), nullptr);
    // An attribute written without a value has position 0.
    EXPECT_EQ(tag->AttributeByName(u"CHECKED")->InnerTextPos(), 0);
    // With two attributes of one name, every lookup sees the first.
    EXPECT_EQ(tag->AttributeValue(u"b"), QStringLiteral("1"));
    EXPECT_EQ(tag->AttributeByName(u"b")->Name(), QStringLiteral("B"));
    // The tag keeps all three attributes, the repeated name included, so 2 is the last valid index
    // and 3 is the first that throws.
    EXPECT_THROW(tag->Attributes(3), std::out_of_range);
    EXPECT_THROW(tag->Attributes(-1), std::out_of_range);
}

// Names match without regard to case, so "<p>" at 0 and "<P>" at 2 are both found by "p". Because
// the search includes StartFrom itself, a loop over all matches must continue from the entry after
// the last match, or it finds the same tag again.
TEST(TagModel, TagByNameStartsAtStartFromInclusive)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<p><b><P>"));
    TclHtmlTagList& tags = parser.Tags();
    TclHtmlTag* first = tags.Items(0);
    TclHtmlTag* second = tags.Items(2);
    EXPECT_EQ(tags.TagByName(u"p"), first);
    EXPECT_EQ(tags.TagByName(u"p", second), second);
    EXPECT_EQ(tags.TagByName(u"p", tags.Items(1)), second);
    // The search runs to the end of the list and does not wrap round: the b is at 1, before the
    // start at 2.
    EXPECT_EQ(tags.TagByName(u"b", second), nullptr);
    // A StartFrom that is not in the list starts at the first entry.
    TclHtmlParser other;
    other.Parse(QStringLiteral("<q>"));
    // The q belongs to another parser's list, so the search begins at entry 0 instead of giving
    // null.
    EXPECT_EQ(tags.TagByName(u"p", other.Tags().Items(0)), first);
}

TEST(TagModel, TagByAttributeNameLooksAtTheFirstAttributeOfThatNameOnly)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<i x=1 x=2><i X=\"Two\"><b x=two>"));
    TclHtmlTagList& tags = parser.Tags();
    EXPECT_EQ(tags.TagByAttributeName(u"I", u"x", u"two"), tags.Items(1));
    EXPECT_EQ(tags.TagByAttributeName(u"i", u"x", u"1"), tags.Items(0));
    // The only i with x=1 is entry 0, which lies before the start.
    EXPECT_EQ(tags.TagByAttributeName(u"i", u"x", u"1", tags.Items(1)), nullptr);
    EXPECT_EQ(tags.TagByAttributeName(u"i", u"y", u""), nullptr);
}

TEST(TagModel, EmptyListsAndStacksGiveNone)
{
    TclHtmlTagList list(false);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    // Items throws on a bad index, while First and Last answer an empty list with null, so their
    // callers must check the result.
    EXPECT_THROW(list.Items(0), std::out_of_range);
    QStringList strings{QStringLiteral("old")};
    list.AssignList(strings);
    // The old entry is gone: AssignList replaces the contents of the target even when it has
    // nothing to add.
    EXPECT_TRUE(strings.isEmpty());

    TclHtmlTagStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    // Popping an empty stack is allowed and gives null.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
}

TEST(TagModel, AssignListGivesTagSourcesInOrder)
{
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringLiteral("<a\nhref=x>t<br/>"));
    QStringList strings{QStringLiteral("old")};
    parser.Tags().AssignList(strings);
    // A source leaves out the angle brackets. The line break inside the first tag is dropped
    // without a space in its place, which joins "a" and "href=x", and the "/" before ">" is
    // dropped from "br".
    EXPECT_EQ(strings, (QStringList{QStringLiteral("ahref=x"), QStringLiteral("t"), QStringLiteral("br")}));
}

struct TextCase {
    const char* html;
    int tag;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
    *os << " tag " << c.tag;
}

class TextCases : public ::testing::TestWithParam<TextCase> { };

TEST_P(TextCases, TextIsTheOwnedTextOrTheTagSource)
{
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QString::fromUtf8(GetParam().html));
    // The tag number is an index in Tags, where text runs count too; pmAll makes tags of text
    // outside links as well.
    EXPECT_EQ(Utf8(parser.Tags().Items(GetParam().tag)->Text()), GetParam().text) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(Text, TextCases,
                         ::testing::Values(TextCase{"<a href=x> Name &amp; co </a>", 0, " Name &amp; co "},
                                           TextCase{"<a href=x> Name </a>", 1, " Name "},
                                           TextCase{"<a href=x><b>Name</b></a>", 0, "a href=x"},
                                           // An element that is never pushed shares the owner of the text after it.
                                           TextCase{"<br>after<i>", 0, "br"},
                                           TextCase{"<a href=x/>after<i>", 0, "a href=x"}, TextCase{"<p>x", 0, "p"}),
                         CaseName());

struct IntegerCase {
    const char* text;
    qint32 value;
};

void PrintTo(const IntegerCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.text), os);
}

class IntegerCases : public ::testing::TestWithParam<IntegerCase> { };

TEST_P(IntegerCases, ReadsLikeTheIntegerConversion)
{
    // The default is 0, so a row that expects 0 means the text was rejected; none of the rows
    // spells a valid zero.
    EXPECT_EQ(HtmlStrToIntDef(QString::fromUtf8(GetParam().text), 0), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Integers, IntegerCases,
    ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"  12", 12}, IntegerCase{"00012", 12}, IntegerCase{"+7", 7},
                      IntegerCase{"-7", -7}, IntegerCase{"$1F", 31}, IntegerCase{"x1f", 31}, IntegerCase{"X1F", 31},
                      IntegerCase{"0x10", 16}, IntegerCase{"0X10", 16}, IntegerCase{"-0x10", -16},
                      IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"-$80000000", -2147483647 - 1},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", -2147483647 - 1},
                      IntegerCase{"$FFFFFFFF", 0}, IntegerCase{"2147483648", 0}, IntegerCase{"99999999999999999999", 0},
                      IntegerCase{"12 ", 0}, IntegerCase{"50%", 0}, IntegerCase{"", 0}, IntegerCase{"  ", 0},
                      IntegerCase{"\t5", 0}, IntegerCase{"- 5", 0}, IntegerCase{"+-1", 0}, IntegerCase{"0x", 0},
                      IntegerCase{"$", 0}, IntegerCase{"0x-1", 0}, IntegerCase{"1e3", 0}, IntegerCase{"1.5", 0},
                      IntegerCase{"１２", 0}, IntegerCase{"$g", 0}),
    CaseName());

} // namespace
