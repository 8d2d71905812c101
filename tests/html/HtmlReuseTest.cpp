// A parser that reads page after page keeps its memory from one to the next; each page must still
// get exactly the result that a new parser gives it. ParseUtf8 decodes as QString::fromUtf8.
#include "HtmlTestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

namespace {

// Everything a parse gives, as one text: every tag with its fields, attributes and lists, the
// typed lists and the document fields. (Tags are named by index, looked up once: pages here are
// large.)
std::string Result(TclHtmlParser& parser)
{
    std::unordered_map<const TclHtmlTag*, int> index;
    for (const TclHtmlTag* tag : parser.Tags())
        index.emplace(tag, int(index.size()));
    auto of = [&](const TclHtmlTag* tag) { return tag ? std::to_string(index.at(tag)) : std::string("-"); };
    auto list = [&](const TclHtmlTagList& tags) {
        std::string out = "[";
        for (const TclHtmlTag* tag : tags)
            out += of(tag) + ",";
        return out + "]";
    };
    std::string out;
    for (TclHtmlTag* tag : parser.Tags()) {
        out += Utf8(tag->Name()) + "|" + Utf8(tag->TagSource()) + "|" + Utf8(tag->Text()) + "@"
               + std::to_string(tag->InnerTextPos()) + "^" + of(tag->Owner()) + ">" + of(tag->NextTag())
               + (tag->IsText() ? "T" : "") + (tag->IsClosingTag() ? "C" : "") + "{" + DescribeAttributes(*tag) + "}";
        if (auto* link = dynamic_cast<TclHtmlLink*>(tag))
            out += "a" + list(link->Tags());
        else if (auto* form = dynamic_cast<TclHtmlForm*>(tag))
            out += "form" + list(form->Controls());
        else if (auto* table = dynamic_cast<TclHtmlTable*>(tag))
            out += "table" + list(table->Rows());
        else if (auto* row = dynamic_cast<TclHtmlTableRow*>(tag))
            out += "tr" + list(row->Cells());
        else if (auto* cell = dynamic_cast<TclHtmlTableCell*>(tag))
            out += "td" + list(cell->Tags());
        out += "\n";
    }
    out += "forms" + list(parser.Forms()) + " links" + list(parser.Links()) + " images" + list(parser.Images());
    out += " tables" + list(parser.Tables()) + " frames" + list(parser.Frames()) + " meta" + list(parser.MetaTags());
    out += " title=" + Utf8(parser.Title()) + " author=" + Utf8(parser.Author());
    out += " description=" + Utf8(parser.Description()) + " keywords=" + Utf8(parser.Keywords());
    return out;
}

// Pages of very different sizes and names, so that the kept memory is too small for some pages,
// larger than others, and the table of names is outgrown.
std::vector<QByteArray> Pages()
{
    std::vector<QByteArray> pages;
    pages.push_back("<html><head><title>First</title><meta name=author content=\"A\"></head>"
                    "<body><table><tr><td><a href=x>one</a></td></tr></table></body></html>");
    QByteArray large = "<html><head><title>Large</title></head><body>\r\n";
    for (int i = 0; i < 2000; ++i)
        large += "<div class=\"c" + QByteArray::number(i % 7) + "\" data-" + QByteArray::number(i) + "=\"v\tw\">"
                 + "<a href='/p" + QByteArray::number(i) + "'>link " + QByteArray::number(i) + "</a>\n\t</div>";
    large += "</body></html>";
    pages.push_back(large);
    pages.push_back("<p>small<!-- x --><img src=a.png width=10></p>");
    QByteArray names = "<body>";
    for (int i = 0; i < 6000; ++i)
        names += "<x" + QByteArray::number(i) + " y" + QByteArray::number(i) + "=1>";
    pages.push_back(names);
    pages.push_back("");
    pages.push_back("<form name=f><input name=q><select><option>1</select></form><a>t</a>");
    pages.push_back(large.left(large.size() / 3));
    return pages;
}

TEST(ParserReuse, EveryPageGetsTheResultOfANewParser)
{
    const TclHtmlParseMethod methods[] = {pmAll, pmTagsOnly, pmTextOnly};
    for (const TclHtmlParseMethod method : methods) {
        for (const bool closing : {false, true}) {
            TclHtmlParser reused;
            reused.SetParseMethod(method);
            reused.SetIncludeClosingTags(closing);
            int n = 0;
            for (const QByteArray& page : Pages()) {
                TclHtmlParser fresh;
                ParseWith(fresh, QString::fromUtf8(page), method, closing);
                // Both ways in: the decoded text, and the page's bytes.
                if (n++ % 2)
                    reused.Parse(QString::fromUtf8(page));
                else
                    reused.ParseUtf8(page);
                ASSERT_EQ(Result(reused), Result(fresh))
                    << "page " << n << ", method " << method << ", closing " << closing;
                EXPECT_EQ(reused.HTML(), fresh.HTML());
            }
        }
    }
}

TEST(ParserReuse, ParseUtf8DecodesAsFromUtf8)
{
    const QByteArray cases[] = {
        "",
        "<p>plain",
        "\xEF\xBB\xBF<p>a byte-order mark",
        "<p>\xEF\xBB\xBF inside",
        "<p>\xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80",
        "<p>bad \xFF\xFE bytes \xC0\xAF overlong",
        "<p>surrogate \xED\xA0\x80 encoded",
        "<p>cut at the end \xE4\xB8",
        "<p>cut at the end \xF0\x9F\x98",
        QByteArray("<p>nul\0inside", 13),
    };
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    for (const QByteArray& bytes : cases) {
        parser.ParseUtf8(bytes);
        EXPECT_EQ(parser.HTML(), QString::fromUtf8(bytes)) << bytes.toHex().constData();
    }
}

TEST(ParserReuse, ACopyOfTheLastTextOutlivesTheNextParse)
{
    TclHtmlParser parser;
    parser.ParseUtf8("<p>first page, a little longer than the second");
    const QString kept = parser.HTML();
    parser.ParseUtf8("<p>second");
    EXPECT_EQ(kept, QStringLiteral("<p>first page, a little longer than the second"));
    EXPECT_EQ(parser.HTML(), QStringLiteral("<p>second"));
}

} // namespace
