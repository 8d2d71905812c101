// How the scanner splits a page into elements, text runs, comments and closing-tag records, and
// the positions and owners it gives them.
#include "HtmlTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
    const char* html;
    TclHtmlParseMethod method;
    bool closing;
    const char* expected;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
    *os << ' ';
    PrintTo(c.method, os);
    if (c.closing)
        *os << " closing";
}

class ScannerCases : public ::testing::TestWithParam<ScanCase> { };

TEST_P(ScannerCases, GivesTagsPositionsAndOwners)
{
    const ScanCase& c = GetParam();
    TclHtmlParser parser;
    ParseWith(parser, QString::fromUtf8(c.html), c.method, c.closing);
    EXPECT_EQ(DescribeTags(parser), c.expected) << c.html;
}

INSTANTIATE_TEST_SUITE_P(
    Text, ScannerCases,
    ::testing::Values(ScanCase{"", pmAll, true, ""},
                      // Text is made only when a "<" follows it.
                      ScanCase{"plain text", pmAll, false, ""},
                      ScanCase{"<p>x<b", pmAll, false, R"(E<p|p>@4^- T"x"@4^0)"},
                      ScanCase{"<b>x</b>", pmAll, false, R"(E<b|b>@4^- T"x"@4^0)"},
                      ScanCase{"<b>x</b>", pmTagsOnly, false, "E<b|b>@4^-"},
                      // Only text inside a link is collected by default.
                      ScanCase{"<a>x</a>y<i>", pmTagsOnly, false, R"(E<a|a>@4^- T"x"@4^0 E<i|i>@13^-)"},
                      // A dropped ">" still counts in the text position's formula.
                      ScanCase{"a>b<p>", pmAll, false, R"(T"ab"@2^- E<p|p>@7^-)"},
                      ScanCase{"<p> <i>", pmAll, false, R"(E<p|p>@4^- T" "@4^0 E<i|i>@8^0)"},
                      ScanCase{"<p>&amp; x<i>", pmAll, false, R"(E<p|p>@4^- T"&amp; x"@4^0 E<i|i>@14^0)"},
                      ScanCase{"a/b<p>", pmAll, false, R"(T"a/b"@1^- E<p|p>@7^-)"},
                      ScanCase{"<>x<p>", pmAll, false, R"(T"x"@3^- E<p|p>@7^-)"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Elements, ScannerCases,
    ::testing::Values(ScanCase{"<a<b c>", pmAll, false, "E<ab|ab c>@8^-"},
                      ScanCase{"<a\r\nhref=x\tid=y>", pmAll, false, "E<a|ahref=xid=y>@17^-"},
                      // "/" before ">" is dropped and the element is not pushed.
                      ScanCase{"<br/>x<p>", pmAll, false, R"(E<br|br>@6^- T"x"@6^- E<p|p>@10^-)"},
                      ScanCase{"<p />x<i>", pmAll, false, R"(E<p|p >@6^- T"x"@6^- E<i|i>@10^-)"},
                      ScanCase{"<a href=x/>y<b>", pmTagsOnly, false, "E<a|a href=x>@12^- E<b|b>@16^-"},
                      ScanCase{"<div/ >x<i>", pmAll, false, R"(E<div/|div/ >@8^- T"x"@8^0 E<i|i>@12^0)"},
                      ScanCase{"<!DOCTYPE html><p>", pmAll, false, "E<!DOCTYPE|!DOCTYPE html>@16^- E<p|p>@19^-"},
                      ScanCase{"<img src=x>y<i>", pmAll, false, R"(E<img|img src=x>@12^- T"y"@12^- E<i|i>@16^-)"},
                      ScanCase{"< p>x<i>", pmAll, false, R"(E<| p>@5^- T"x"@5^0 E<i|i>@9^0)"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    ClosingTags, ScannerCases,
    ::testing::Values(ScanCase{"<b>x</b>", pmAll, true, R"(E<b|b>@4^- T"x"@4^0 C</b>@5^-)"},
                      // A space before ">" keeps the closing tag from matching.
                      ScanCase{"<p>x</p >y<i>", pmAll, true, R"(E<p|p>@4^- T"x"@4^0 C</p >@5^- T"y"@10^0 E<i|i>@14^0)"},
                      ScanCase{"<table></TABLE><i>", pmAll, false, "E<table|table>@8^- E<i|i>@19^-"},
                      ScanCase{"<div><p></div>", pmAll, true, "E<div|div>@6^- E<p|p>@9^0 C</div>@9^0"},
                      // The "<" before "/" counts even when it was dropped.
                      ScanCase{"<a </b>", pmAll, true, "C</a b>@2^-"},
                      ScanCase{"<a></a/>", pmTagsOnly, true, "E<a|a>@4^- C</a>@5^-"},
                      ScanCase{"</>", pmAll, true, "C</>@1^-"},
                      ScanCase{"<script>if (a<b) x</script>", pmAll, true,
                               R"(E<script|script>@9^- T"if (a"@9^0 C</b) xscript>@15^-)"},
                      ScanCase{"<a>x</a>y<p>z</p><i>", pmTextOnly, true,
                               R"(T"x"@4^- C</a>@5^- T"y"@9^- T"z"@13^- C</p>@14^-)"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Comments, ScannerCases,
    ::testing::Values(
        ScanCase{"<!-- a -->b<p>", pmAll, true, R"(E<!--|!-->@5^- C</!-->@8^- T"b"@11^- E<p|p>@15^-)"},
        ScanCase{"<p><!-- <b> -->x<i>", pmAll, false, R"(E<p|p>@4^- E<!--|!-->@8^0 T"x"@16^0 E<i|i>@20^0)"},
        // Three dashes before ">" do not close a comment.
        ScanCase{"<!---->x<p>", pmAll, true, "E<!--|!-->@5^-"},
        ScanCase{"<!-- a --->b-->c<p>", pmAll, false, R"(E<!--|!-->@5^- T"c"@16^- E<p|p>@20^-)"},
        ScanCase{"<<!--x-->y<p>", pmAll, false, R"(E<!--x--|!--x-->@10^- T"y"@10^0 E<p|p>@14^0)"},
        ScanCase{"<!-->x<p>", pmAll, false, R"(E<!--|!-->@5^- T"x"@6^- E<p|p>@10^-)"},
        ScanCase{"x-->-->y<p>", pmAll, true, R"(C</>@2^- T"x----y"@3^- E<p|p>@12^-)"},
        // A comment opener inside an unfinished tag ends the tag there, in every method.
        ScanCase{"<p <!-- x -->y<i>", pmTextOnly, false, R"(E<p|p !-->@8^- T"y"@14^-)"},
        ScanCase{"<p <!-- x -->y<i>", pmAll, true, R"(E<p|p !-->@8^- C</p !-->@11^- T"y"@14^- E<i|i>@18^-)"},
        ScanCase{"<p -->x", pmAll, true, "C</p -->@4^- E<p|p -->@7^-"}),
    CaseName());

} // namespace
