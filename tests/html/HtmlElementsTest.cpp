// Element kinds, typed lists, form controls, tables with rows and cells, links, and the
// document fields.
#include "HtmlTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <typeinfo>

namespace {

// Parses short pieces of HTML and checks which class each tag gets, which lists it joins and what
// its properties return. Lists are compared as texts such as "[1,4]", whose numbers are indexes
// into parser.Tags(), so one more or one fewer record early in the page shifts all later numbers.
// Which records exist depends on the parse method: tests that need all text to be counted set
// pmAll. Most groups pair a table of cases with one parameterised test, and single tests cover the
// rest.
struct KindCase {
    const char* html;
    const std::type_info* kind;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
}

class KindCases : public ::testing::TestWithParam<KindCase> { };

TEST_P(KindCases, NameChoosesTheClass)
{
    TclHtmlParser parser;
    parser.Parse(QString::fromUtf8(GetParam().html));
    ASSERT_GE(parser.Tags().Count(), 1);
    // typeid gives the actual class only for a reference to the object; applied to the pointer it
    // would give the pointer's declared type.
    const TclHtmlTag& tag = *parser.Tags().Items(0);
    EXPECT_EQ(typeid(tag), *GetParam().kind) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindCases,
    ::testing::Values(KindCase{"<FORM>", &typeid(TclHtmlForm)}, KindCase{"<a>", &typeid(TclHtmlLink)},
                      KindCase{"<Frame>", &typeid(TclHtmlFrame)}, KindCase{"<iframe>", &typeid(TclHtmlFrame)},
                      KindCase{"<IMG>", &typeid(TclHtmlImage)}, KindCase{"<table>", &typeid(TclHtmlTable)},
                      KindCase{"<tr>", &typeid(TclHtmlTableRow)}, KindCase{"<td>", &typeid(TclHtmlTableCell)},
                      KindCase{"<TH>", &typeid(TclHtmlTableCell)}, KindCase{"<meta>", &typeid(TclHtmlMetaTag)},
                      KindCase{"<a/ x>", &typeid(TclHtmlTag)}, KindCase{"<abbr>", &typeid(TclHtmlTag)},
                      KindCase{"<!-- x -->", &typeid(TclHtmlTag)}),
    CaseName());

TEST(Elements, ClosingRecordsGetTheClassOfTheirNameButJoinNoList)
{
    TclHtmlParser parser;
    // The last argument asks for records of closing tags as well, which is why one form gives two
    // entries in Tags.
    ParseWith(parser, QStringLiteral("<form></form>"), pmTagsOnly, true);
    ASSERT_EQ(parser.Tags().Count(), 2);
    EXPECT_NE(dynamic_cast<TclHtmlForm*>(parser.Tags().Items(1)), nullptr);
    EXPECT_TRUE(parser.Tags().Items(1)->IsClosingTag());
    // Only the opening tag at index 0 is listed. A closing record in the list would make the form
    // count twice.
    EXPECT_EQ(DescribeList(parser, parser.Forms()), "[0]");
}

TEST(Elements, TypedListsHoldTheirKindsInOrder)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<meta name=a><img src=1><a href=x><frame src=f><img src=2><form name=F>"
                                "<table><iframe src=g><form name=G>"));
    EXPECT_EQ(DescribeList(parser, parser.MetaTags()), "[0]");
    EXPECT_EQ(DescribeList(parser, parser.Images()), "[1,4]");
    EXPECT_EQ(DescribeList(parser, parser.Links()), "[2]");
    // frame and iframe have the same class and so share one list, in page order.
    EXPECT_EQ(DescribeList(parser, parser.Frames()), "[3,7]");
    EXPECT_EQ(DescribeList(parser, parser.Forms()), "[5,8]");
    EXPECT_EQ(DescribeList(parser, parser.Tables()), "[6]");
    EXPECT_EQ(parser.Images().Items(1)->Src(), QStringLiteral("2"));
    // The page has the name G, so finding it by "g" shows that case is ignored; an unknown name
    // gives null and not an exception.
    EXPECT_EQ(parser.Forms().FormByName(u"g"), parser.Forms().Items(1));
    EXPECT_EQ(parser.Forms().FormByName(u"h"), nullptr);
    // There is one link, so index 1 is the first one past the end.
    EXPECT_THROW(parser.Links().Items(1), std::out_of_range);
}

struct FormCase {
    const char* html;
    const char* controls; // Controls of each form, in Forms order
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
}

class FormCases : public ::testing::TestWithParam<FormCase> { };

TEST_P(FormCases, ControlsJoinTheInnermostOpenForm)
{
    TclHtmlParser parser;
    parser.Parse(QString::fromUtf8(GetParam().html));
    std::string controls;
    // The lists of all forms are joined into one string. For "<form><form><input></form><input>"
    // it is "[3][2]": the inner form holds the first input, and the outer one gets the input after
    // the inner close.
    for (const TclHtmlTag* form : parser.Forms())
        controls += DescribeList(parser, static_cast<const TclHtmlForm*>(form)->Controls());
    EXPECT_EQ(controls, GetParam().controls) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(Forms, FormCases,
                         ::testing::Values(FormCase{"<form><input><select><textarea></form>", "[1,2,3]"},
                                           FormCase{"<input><form></form><input>", "[]"},
                                           FormCase{"<form><div><p><span><input></span></p></div></form>", "[4]"},
                                           FormCase{"<form><form><input></form><input>", "[3][2]"},
                                           FormCase{"<form><div></form><input>", "[2]"},
                                           FormCase{"<form><select><option>x</select><INPUT type=hidden>", "[1,3]"},
                                           FormCase{"<form/><input>", "[]"}),
                         CaseName());

TEST(Elements, SelectAndTextareaAreNeverPushed)
{
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringLiteral("<select><option>a</select><textarea>t</textarea><i>"));
    // The number after ^ is the index of the enclosing open element, with - for none. The option
    // shows ^- although a select precedes it, and "t" shows ^1, the unclosed option, and not ^3,
    // the textarea.
    EXPECT_EQ(DescribeTags(parser), R"(E<select|select>@9^- E<option|option>@17^- T"a"@17^1 E<textarea|textarea>@37^1 )"
                                    R"(T"t"@37^1 E<i|i>@52^1)");
}

struct TableCase {
    const char* html;
    const char* layout; // per table: rows, each with its cells and each cell's Tags
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
}

class TableCases : public ::testing::TestWithParam<TableCase> { };

// Writes tables, rows and cells as nested T{}, R() and C[] with their indexes in Tags. A nested
// table gets an entry of its own after the outer one, because the outer loop runs over all tables
// of the page.
std::string Layout(TclHtmlParser& parser)
{
    std::string out;
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        TclHtmlTable* table = parser.Tables().Items(t);
        out += "T" + std::to_string(parser.Tags().IndexOf(table)) + "{";
        for (int r = 0; r < table->Rows().Count(); ++r) {
            TclHtmlTableRow* row = table->Rows().Items(r);
            out += "R" + std::to_string(parser.Tags().IndexOf(row)) + "(";
            for (int c = 0; c < row->Cells().Count(); ++c) {
                TclHtmlTableCell* cell = row->Cells().Items(c);
                out += "C" + std::to_string(parser.Tags().IndexOf(cell)) + DescribeList(parser, cell->Tags());
            }
            out += ")";
        }
        out += "}";
    }
    return out;
}

TEST_P(TableCases, RowsAndCellsCollectWhatFollows)
{
    TclHtmlParser parser;
    // With pmAll text gets records too, so the text a in "<table><tr><td>a" is number 3 and shows
    // up in its cell.
    parser.SetParseMethod(pmAll);
    parser.Parse(QString::fromUtf8(GetParam().html));
    EXPECT_EQ(Layout(parser), GetParam().layout) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableCases,
    ::testing::Values(TableCase{"<table><tr><td>a</td><td><b>b</b></td></tr></table><i>", "T0{R1(C2[3]C4[5,6])}"},
                      // A cell in a table without a row joins nothing, nor does what follows it.
                      TableCase{"<table><td>x<tr><td>y</table>", "T0{R3(C4[5])}"},
                      // Rows are never closed: a cell after a row's closing tag joins that row.
                      TableCase{"<table><tr><td>a</td></tr><td>b</td></table>", "T0{R1(C2[3]C4[5])}"},
                      // A nested table's start tag goes to the outer cell, its content to its own cells.
                      TableCase{"<table><tr><td><table><tr><td>in</td></tr></table>out</td></tr></table>",
                                "T0{R1(C2[3,7])}T3{R4(C5[6])}"},
                      // An unclosed element in the last cell keeps the table open after its closing tag.
                      TableCase{"<table><tr><td><p>x</td></tr></table><b>after</b>", "T0{R1(C2[3,4,5,6])}"},
                      TableCase{"<tr><td>x<table></table>", "T3{}"},
                      TableCase{"<table/><tr><td>x</table><tr>", "T0{R1(C2[3])R4()}"}),
    CaseName());

TEST(Elements, IntegerPropertiesReadTheirAttributes)
{
    TclHtmlParser parser;
    // Hexadecimal numbers may start with $, x or 0x: $10 is 16 and x1f is 31. A leading blank is
    // accepted, as in " 7", while a value such as 50% is no number and reads as 0, the same as a
    // missing attribute.
    parser.Parse(QStringLiteral("<table border=1 cellspacing=$10 cellpadding=x1f width=50% height=\" 7\">"
                                "<tr colspan=2 rowspan=-3 width=0x10><td colspan=4 rowspan=5 width=6 height=8>"
                                "<img height=50% width=12><img>"));
    const TclHtmlTable* table = parser.Tables().Items(0);
    EXPECT_EQ(table->Border(), 1);
    EXPECT_EQ(table->CellSpacing(), 16);
    EXPECT_EQ(table->CellPadding(), 31);
    EXPECT_EQ(table->Width(), 0);
    EXPECT_EQ(table->Height(), 7);
    const TclHtmlTableRow* row = parser.Tables().Items(0)->Rows().Items(0);
    EXPECT_EQ(row->ColSpan(), 2);
    EXPECT_EQ(row->RowSpan(), -3);
    EXPECT_EQ(row->Width(), 16);
    EXPECT_EQ(row->Height(), 0);
    const TclHtmlTableCell* cell = row->Cells().Items(0);
    // Packs four one-digit values into one number: 4000 + 500 + 60 + 8 = 4568, so a wrong digit
    // tells which property failed.
    EXPECT_EQ(cell->ColSpan() * 1000 + cell->RowSpan() * 100 + cell->Width() * 10 + cell->Height(), 4568);
    EXPECT_EQ(parser.Images().Items(0)->Height(), 0);
    EXPECT_EQ(parser.Images().Items(0)->Width(), 12);
    EXPECT_EQ(parser.Images().Items(1)->Height(), 0);
}

TEST(Elements, LinkTagsAndLinkText)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<a href=x>\r\n <b>bold</b> text\t</a>after<p>"));
    TclHtmlLink* link = parser.Links().Items(0);
    // LinkText joins the texts inside the link, "\r\n ", "bold" and " text\t", and trims the ends
    // of the result.
    EXPECT_EQ(link->LinkText(), QStringLiteral("bold text"));
    // Text is only the stretch between the tag and the next one, untrimmed.
    EXPECT_EQ(link->Text(), QStringLiteral("\r\n "));
    EXPECT_EQ(DescribeList(parser, link->Tags()), "[1,2,3,4]");
    EXPECT_EQ(link->Href(), QStringLiteral("x"));

    parser.Parse(QStringLiteral("<a href=y><b>bold</b></a>"));
    EXPECT_EQ(parser.Links().Items(0)->LinkText(), QStringLiteral("bold"));
    // When another tag follows at once there is no such stretch, and Text falls back to the source
    // of the tag itself.
    EXPECT_EQ(parser.Links().Items(0)->Text(), QStringLiteral("a href=y"));
}

TEST(Elements, LinkInsideLinkEndsBothAtTheInnerClose)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<a href=1>one<a href=2>two</a>rest</a>"));
    // The first closing tag ends both links, so "rest" stands outside any link and gets no record
    // under the default method, and the second closing tag has nothing left to close.
    EXPECT_EQ(DescribeTags(parser), R"(E<a|a href=1>@11^- T"one"@11^0 E<a|a href=2>@24^0 T"two"@24^2)");
    // The text "two", number 3, belongs to the inner link alone; the outer one lists that link but
    // not its content.
    EXPECT_EQ(DescribeList(parser, parser.Links().Items(0)->Tags()), "[1,2]");
    EXPECT_EQ(DescribeList(parser, parser.Links().Items(1)->Tags()), "[3]");
}

struct DocCase {
    const char* html;
    TclHtmlParseMethod method;
    const char* fields; // title|author|description|keywords
};

void PrintTo(const DocCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
    *os << ' ';
    PrintTo(c.method, os);
}

class DocCases : public ::testing::TestWithParam<DocCase> { };

TEST_P(DocCases, DocumentFields)
{
    TclHtmlParser parser;
    ParseWith(parser, QString::fromUtf8(GetParam().html), GetParam().method);
    const std::string fields = Utf8(parser.Title()) + "|" + Utf8(parser.Author()) + "|" + Utf8(parser.Description())
                               + "|" + Utf8(parser.Keywords());
    EXPECT_EQ(fields, GetParam().fields) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Document, DocCases,
    ::testing::Values(DocCase{"", pmAll, "|||"}, DocCase{"<title> 标题 &amp; </title>", pmAll, " 标题 &amp; |||"},
                      DocCase{"<title>T</title>", pmTagsOnly, "|||"},
                      DocCase{"<title><a>T</a></title>", pmTagsOnly, "|||"},
                      DocCase{"<a><title>T</title></a>", pmTagsOnly, "T|||"},
                      DocCase{"<title></title><title>x</title>", pmAll, "|||"},
                      DocCase{"<meta name=AUTHOR content=me><meta name=author content=you>"
                              "<meta content=d name=Description><meta name=x name=keywords content=k>"
                              "<meta NAME=keywords CONTENT=\"a, b\">",
                              pmTagsOnly, "|me|d|a, b"},
                      DocCase{"<meta name=author content=me>", pmTextOnly, "|||"}),
    CaseName());

TEST(Parser, ParseOfAStringListJoinsLinesWithCrLf)
{
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(QStringList{QStringLiteral("<p>"), QStringLiteral("x<i>")});
    // Each line gets its CR LF, the last one too, so the stored page is longer than the lines
    // joined by separators alone.
    EXPECT_EQ(parser.HTML(), QStringLiteral("<p>\r\nx<i>\r\n"));
    // The break after the first line becomes part of the text before "<i>" and is counted in the
    // positions: 3 + 2 + 1 + 3 characters put the content of i at 10. The final line break gets no
    // record.
    EXPECT_EQ(DescribeTags(parser), "E<p|p>@4^- T\"\r\nx\"@4^0 E<i|i>@10^0");
}

TEST(Parser, ANewParseFreesTheLastOne)
{
    TclHtmlParser parser;
    parser.Parse(QStringLiteral("<title>x</title><a href=1>t</a><table><tr><td>"));
    // A null string is a valid page. It must clear the tags, the typed lists and the stored
    // source, so tags have to be fetched again after each Parse.
    parser.Parse(QString());
    EXPECT_EQ(parser.Tags().Count(), 0);
    EXPECT_EQ(parser.Links().Count() + parser.Tables().Count(), 0);
    EXPECT_EQ(parser.HTML(), QString());
}

TEST(Parser, OwnerQObjectFreesTheParser)
{
    auto* owner = new QObject;
    // The parser belongs to its QObject parent and is not deleted here. QPointer turns null when
    // its object is destroyed, which makes the release visible without touching freed memory.
    QPointer<TclHtmlParser> parser = new TclHtmlParser(owner);
    parser->Parse(QStringLiteral("<a>x</a>"));
    delete owner;
    EXPECT_TRUE(parser.isNull());
}

} // namespace
