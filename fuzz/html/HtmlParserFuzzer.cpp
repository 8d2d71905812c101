// Any page must parse, and read as a result page, without a crash, a leak or undefined
// behaviour. The first byte picks the parser's options; the rest is the page as UTF-8.
#include "html/TclHtmlParser.h"
#include "search/ResultPage.h"
#include "settings/UnitGlobalVars.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char kResultTable[] =
    "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" cellpadding=\"0\" "
    "cellspacing=\"0\"><tr><td>";

// Reads everything a caller can read, so that every accessor runs on what the parse left.
size_t Walk(TclHtmlParser& parser)
{
    size_t sum =
        size_t(parser.Title().size() + parser.Author().size() + parser.Description().size() + parser.Keywords().size());
    for (TclHtmlTag* tag : parser.Tags()) {
        sum += size_t(tag->Text().size() + tag->AttributeValue(u"href").size());
        if (auto* link = dynamic_cast<TclHtmlLink*>(tag))
            sum += size_t(link->LinkText().size());
        if (auto* table = dynamic_cast<TclHtmlTable*>(tag))
            sum += size_t(table->Border() + table->Width() + table->Rows().Count());
        if (auto* cell = dynamic_cast<TclHtmlTableCell*>(tag))
            sum += size_t(cell->ColSpan() + cell->Tags().Count());
        if (auto* image = dynamic_cast<TclHtmlImage*>(tag))
            sum += size_t(image->Height());
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    QString page = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (options & 8)
        page.prepend(QString::fromUtf8(kResultTable));

    TclHtmlParser parser;
    parser.SetParseMethod(TclHtmlParseMethod(options % 3));
    parser.SetIncludeClosingTags(options & 4);
    size_t events = 0;
    if (options & 16) {
        parser.OnParseTag = [&](TclHtmlParser*, TclHtmlTag* tag) { events += size_t(tag->Text().size()); };
        parser.OnParseTableCellTag = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*, TclHtmlTableCell*,
                                         TclHtmlTag*) { ++events; };
        parser.OnParseFormControl = [&](TclHtmlParser*, TclHtmlForm* form, TclHtmlTag*) {
            events += size_t(form->Controls().Count());
        };
    }
    parser.Parse(page);
    volatile size_t sink = Walk(parser) + events;
    (void)sink;

    const std::unique_ptr<TSearchObjList> batch(
        ReadResultPage(page, QStringLiteral("http://site/s.php"), QStringLiteral("k")));
    ClearSearchResultList();
    sink = size_t(ExtractSizeText(int(options) - 8, page).size());
    return 0;
}
