// The twelve parse events: which fire, with which objects, in which order; through overridable
// dispatchers and through assigned handlers.
#include "HtmlTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Records every event by overriding the dispatchers; objects are written as their index in Tags.
class EventLog : public TclHtmlParser {
public:
    // Entries are separated by one space with none at the end, and the cases compare the whole
    // string, so a missing, extra or reordered event fails them.
    std::string log;

protected:
    void DoParseTag(TclHtmlTag* t) override { Note("Tag", {t}); }
    // The attribute's name goes after the closing parenthesis, as in "Attr(3):href". The number is
    // the tag's index in Tags, so the tag must already be listed when its attributes are reported,
    // although its own Tag event comes later.
    void DoParseAttribute(TclHtmlTag* t, TclHtmlAttribute* a) override
    {
        Note("Attr", {t});
        log += ":" + Utf8(a->Name());
    }
    void DoParseForm(TclHtmlForm* f) override { Note("Form", {f}); }
    void DoParseLink(TclHtmlLink* l) override { Note("Link", {l}); }
    void DoParseFrame(TclHtmlFrame* f) override { Note("Frame", {f}); }
    void DoParseImage(TclHtmlImage* i) override { Note("Image", {i}); }
    void DoParseFormControl(TclHtmlForm* f, TclHtmlTag* c) override { Note("Control", {f, c}); }
    void DoParseTable(TclHtmlTable* t) override { Note("Table", {t}); }
    void DoParseTableRow(TclHtmlTable* t, TclHtmlTableRow* r) override { Note("Row", {t, r}); }
    void DoParseTableCell(TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c) override
    {
        Note("Cell", {t, r, c});
    }
    void DoParseTableCellTag(TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c, TclHtmlTag* g) override
    {
        Note("CellTag", {t, r, c, g});
    }
    void DoParseMetaTag(TclHtmlMetaTag* m) override { Note("Meta", {m}); }

private:
    // Writes one entry, such as "Cell(0,1,2)", with the objects in the order given. Indices are
    // looked up while the event runs, so an object that was not yet in Tags would not get its
    // expected number and the case would fail.
    void Note(const char* name, std::initializer_list<const TclHtmlTag*> objects)
    {
        if (!log.empty())
            log += ' ';
        log += name;
        log += '(';
        bool first = true;
        for (const TclHtmlTag* object : objects) {
            log += (first ? "" : ",") + std::to_string(Tags().IndexOf(object));
            first = false;
        }
        log += ')';
    }
};

struct EventCase {
    const char* html;
    TclHtmlParseMethod method;
    const char* events;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    PrintTo(QString::fromUtf8(c.html), os);
    *os << ' ';
    PrintTo(c.method, os);
}

class EventCases : public ::testing::TestWithParam<EventCase> { };

TEST_P(EventCases, FireInOrder)
{
    EventLog parser;
    // Closing records are switched on so that the cases show their silence: they take up indices
    // in Tags but leave no entry in the log. That is why the select after "</form>" is tag 4 and
    // not 3.
    ParseWith(parser, QString::fromUtf8(GetParam().html), GetParam().method, true);
    EXPECT_EQ(parser.log, GetParam().events) << GetParam().html;
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventCases,
    ::testing::Values(
        EventCase{"<table><tr><td><a href=x>y</a></td></tr></table>", pmTagsOnly,
                  "Tag(0) Table(0) Tag(1) Row(0,1) Tag(2) Cell(0,1,2) Attr(3):href Tag(3) Link(3) CellTag(0,1,2,3) "
                  "Tag(4) CellTag(0,1,2,4)"},
        // A nested table's start tag fires its own event, then the outer cell's.
        EventCase{"<table><tr><td><table border=0><tr><td>", pmTagsOnly,
                  "Tag(0) Table(0) Tag(1) Row(0,1) Tag(2) Cell(0,1,2) Attr(3):border Tag(3) Table(3) CellTag(0,1,2,3) "
                  "Tag(4) Row(3,4) Tag(5) Cell(3,4,5)"},
        EventCase{"<table><td>x<tr>", pmAll, "Tag(0) Table(0) Tag(1) Tag(2) Tag(3) Row(0,3)"},
        EventCase{"<tr><td>", pmAll, "Tag(0) Tag(1)"},
        // "</form>" does not close the form while <p> is open, so the select still joins it.
        EventCase{"<form name=f><p><input type=text></form><select>", pmAll,
                  "Attr(0):name Tag(0) Form(0) Tag(1) Attr(2):type Tag(2) Control(0,2) Tag(4) Control(0,4)"},
        EventCase{"<meta name=a content=b><img src=1><iframe src=2><frame>", pmAll,
                  "Attr(0):name Attr(0):content Tag(0) Meta(0) Attr(1):src Tag(1) Image(1) Attr(2):src Tag(2) Frame(2) "
                  "Tag(3) Frame(3)"},
        // Comment markers fire like plain elements; closing records fire nothing.
        EventCase{"<table><tr><td><!-- c -->t</td>", pmAll,
                  "Tag(0) Table(0) Tag(1) Row(0,1) Tag(2) Cell(0,1,2) Tag(3) CellTag(0,1,2,3) Tag(5) CellTag(0,1,2,5)"},
        EventCase{"<p>x</p><a>", pmTextOnly, "Tag(0)"}),
    CaseName());

TEST(Events, AssignedHandlersReceiveTheParser)
{
    TclHtmlParser parser;
    std::string log;
    parser.OnParseTag = [&](TclHtmlParser* sender, TclHtmlTag* tag) {
        EXPECT_EQ(sender, &parser);
        // The tag is already in Tags and its typed list when its event fires.
        EXPECT_EQ(parser.Tags().Last(), tag);
        log += "T";
    };
    parser.OnParseLink = [&](TclHtmlParser*, TclHtmlLink* link) {
        EXPECT_EQ(parser.Links().Last(), link);
        log += "L";
    };
    parser.OnParseAttribute = [&](TclHtmlParser*, TclHtmlTag* tag, TclHtmlAttribute* attribute) {
        EXPECT_EQ(attribute->Owner(), tag);
        log += "A";
    };
    // The two attributes give AA before the link's own T and L. The last T is the text z, which
    // becomes a tag of its own.
    parser.Parse(QStringLiteral("<a href=x id=y>z</a>"));
    EXPECT_EQ(log, "AATLT");
}

TEST(Events, AnExceptionFromAHandlerLeavesParseAndKeepsTheTagsMadeSoFar)
{
    TclHtmlParser parser;
    parser.OnParseTable = [](TclHtmlParser*, TclHtmlTable*) { throw std::runtime_error("stop"); };
    EXPECT_THROW(parser.Parse(QStringLiteral("<title>x</title><meta name=author content=a><table><tr>")),
                 std::runtime_error);
    // The three tags are title, meta and table: the table is listed before its handler throws, and
    // the tr is never reached. The meta tag with the author was already read, so an empty Author
    // shows that the fields are filled in a later step than the tags.
    EXPECT_EQ(parser.Tags().Count(), 3);
    EXPECT_EQ(parser.Tables().Count(), 1);
    EXPECT_EQ(parser.Author(), QString()); // the document fields are not filled

    // With the throwing handler still assigned, the next Parse would stop at its table again.
    parser.OnParseTable = nullptr;
    parser.Parse(QStringLiteral("<table><tr><td>"));
    // The table of the stopped parse had no rows, so a count of 1 shows that entry 0 is the new
    // table and not a leftover.
    EXPECT_EQ(parser.Tables().Items(0)->Rows().Count(), 1);
}

} // namespace
