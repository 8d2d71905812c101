// How the attribute text of a tag is split into names, values and value positions.
#include "HtmlTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

// Parses single tags and compares the attributes found with a text of the form
// name=value@position. The table cases run through one parameterised test, and a last test parses
// a whole fragment and uses the positions to cut the values out of the page again. Positions count
// from 1 over the whole source including the "<", and an attribute without a value has position 0.
struct AttributeCase {
    const char* tagSource; // written between "<" and ">"
    const char* expected;  // name=value@pos ...
};

void PrintTo(const AttributeCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.tagSource), os);
}

class AttributeCases : public ::testing::TestWithParam<AttributeCase> { };

TEST_P(AttributeCases, SplitsAttributeText)
{
    const AttributeCase& c = GetParam();
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<") + QString::fromUtf8(c.tagSource) + QStringLiteral(">"));
    // Items(0) is read next, so a source that gives no tag must end the test here.
    ASSERT_EQ(parser.Tags().Count(), 1) << c.tagSource;
    EXPECT_EQ(DescribeAttributes(*parser.Tags().Items(0)), c.expected) << c.tagSource;
}

INSTANTIATE_TEST_SUITE_P(
    Splitting, AttributeCases,
    ::testing::Values(AttributeCase{"a href=x", "href=x@9"}, AttributeCase{"a href = x", "href=x@11"},
                      AttributeCase{"input checked type=x", "checked=@0 type=x@21"},
                      AttributeCase{"a x y", "x=@0 y=@0"}, AttributeCase{"a x y=\"1\"", "x=@0 y=1@9"},
                      AttributeCase{"a b=c=d", "b=c=d@6"}, AttributeCase{"a b=\"\"", "b=@0"},
                      AttributeCase{"a x= y", "x=y@7"}, AttributeCase{"a x=\"1 2\" y='q\"r'", "x=1 2@7 y=q\"r@15"},
                      AttributeCase{"a x=\"a=b c\"", "x=a=b c@7"}, AttributeCase{"a x=b\"c d\"", "x=bc d@6"},
                      AttributeCase{"a x=\"v\"y", "x=v@7 y=@0"}, AttributeCase{"a X=1 x=2", "X=1@6 x=2@10"},
                      // A quote that does not follow "=" discards the name collected so far.
                      AttributeCase{"a \"word\"", ""}, AttributeCase{"a x\"y\"", ""},
                      AttributeCase{"a x=1 'y'", "x=1@6"}, AttributeCase{"a x==y", "y=@0"},
                      AttributeCase{"a=b", "b=@0"},
                      // Line breaks and tabs separate attributes; positions count them.
                      AttributeCase{"a x=1\ny=2", "x=1@6 y=2@10"}, AttributeCase{"a\tx=\"1\r\n2\"", "x=1\r\n2@7"},
                      AttributeCase{"a x=1/ y", "x=1/@6 y=@0"}, AttributeCase{"!DOCTYPE html PUBLIC \"x\"", ""},
                      AttributeCase{"!doctype html", ""}, AttributeCase{"a\x0bx=1", "1=@0"}),
    CaseName());

TEST(AttributeSplitting, ValuesKeepTheirCharactersAndPositionsPointIntoThePage)
{
    TclHtmlParser parser;
    const QString html = QStringLiteral("<p>x</p><a title='中文 &amp; \"q\"' href=\"/d?id=1&t=2\">");
    parser.Parse(html);
    const TclHtmlTag* link = parser.Links().Items(0);
    ASSERT_EQ(link->AttributeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TclHtmlAttribute* a = link->Attributes(i);
        // InnerTextPos counts from 1 and mid from 0, hence the minus one. The value must match the
        // page character for character, so "&amp;" stays undecoded.
        EXPECT_EQ(html.mid(a->InnerTextPos() - 1, a->Value().size()), a->Value());
        EXPECT_EQ(a->Owner(), link);
    }
    // The page writes title in small letters, so the lookup by name must ignore case.
    EXPECT_EQ(link->AttributeValue(u"TITLE"), QStringLiteral("中文 &amp; \"q\""));
}

} // namespace
