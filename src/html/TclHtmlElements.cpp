#include "html/TclHtmlElements.h"

#include "html/TclHtmlParser.h"
#include "util/AsciiText.h"

void TclHtmlForm::AddToParser()
{
    TclHtmlTag::AddToParser();
    Parser()->FForms.Add(this);
}

void TclHtmlForm::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseForm(this);
}

void TclHtmlLink::AddToParser()
{
    TclHtmlTag::AddToParser();
    Parser()->FLinks.Add(this);
    // Set after the base call, which therefore does not yet find this link as the current one.
    Parser()->FCurrentLink = this;
}

void TclHtmlLink::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseLink(this);
}

// Joins the texts in list order with nothing between them, so "Down" and "load " give "Download".
// Only the ends of the whole are trimmed; spaces between the pieces stay.
QString TclHtmlLink::LinkText() const
{
    QString joined;
    for (const TclHtmlTag* tag : FTags) {
        if (tag->IsText())
            joined += tag->TextView();
    }
    return TrimControls(joined).toString();
}

void TclHtmlFrame::AddToParser()
{
    TclHtmlTag::AddToParser();
    Parser()->FFrames.Add(this);
}

void TclHtmlFrame::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseFrame(this);
}

void TclHtmlImage::AddToParser()
{
    TclHtmlTag::AddToParser();
    Parser()->FImages.Add(this);
}

void TclHtmlImage::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseImage(this);
}

void TclHtmlTable::AddToParser()
{
    TclHtmlTag::AddToParser();
    TclHtmlParser* parser = Parser();
    parser->FTables.Add(this);
    // Pushed after the base call, so that call still sees the enclosing table on top. Rows added
    // from now on go to this table, which keeps a nested table's rows out of the outer one.
    if (parser->FTableStack)
        parser->FTableStack->Push(this);
}

void TclHtmlTable::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseTable(this);
}

void TclHtmlTableRow::AddToParser()
{
    TclHtmlTag::AddToParser();
    // A row outside any table joins no row list.
    if (TclHtmlTable* table = Parser()->TopTable())
        table->Rows().Add(this);
}

void TclHtmlTableRow::AfterParse()
{
    TclHtmlTag::AfterParse();
    // The table is looked up again here, not remembered from AddToParser, so this table must still
    // be on top when its row is reported.
    if (TclHtmlTable* table = Parser()->TopTable())
        Parser()->DoParseTableRow(table, this);
}

void TclHtmlTableCell::AddToParser()
{
    TclHtmlTag::AddToParser();
    TclHtmlTable* table = Parser()->TopTable();
    // Last() is null while the table has no row; such a cell joins no cell list.
    if (table && table->Rows().Last())
        table->Rows().Last()->Cells().Add(this);
}

void TclHtmlTableCell::AfterParse()
{
    TclHtmlTag::AfterParse();
    TclHtmlTable* table = Parser()->TopTable();
    // The same condition as in AddToParser: without a table and a row there is nothing to report
    // the cell under.
    if (table && table->Rows().Last())
        Parser()->DoParseTableCell(table, table->Rows().Last(), this);
}

void TclHtmlMetaTag::AddToParser()
{
    TclHtmlTag::AddToParser();
    Parser()->FMetaTags.Add(this);
}

void TclHtmlMetaTag::AfterParse()
{
    TclHtmlTag::AfterParse();
    Parser()->DoParseMetaTag(this);
}
