#include "html/TclHtmlTag.h"

#include "html/HtmlText.h"
#include "html/TclHtmlParser.h"

#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowIndexError(int index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

TclHtmlTag::TclHtmlTag(const QString& AName, const QString& ATagSource, TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : FName(AName), FOwner(AOwner), FParser(AParser), FTagSource(ATagSource)
{
    if (AOwner)
        FEnclosingForm = AOwner->AsForm() ? AOwner->AsForm() : AOwner->FEnclosingForm;
}

TclHtmlTag::~TclHtmlTag()
{
    for (TclHtmlAttribute* attribute : FAttributes)
        delete attribute;
}

QString TclHtmlTag::Text() const
{
    // An element that was pushed owns the text right after its start tag.
    if (!FIsText && FNextTag && FNextTag->FIsText && FNextTag->FOwner != FOwner)
        return FNextTag->FTagSource;
    return FTagSource;
}

TclHtmlAttribute* TclHtmlTag::Attributes(int Index) const
{
    if (Index < 0 || Index >= AttributeCount())
        ThrowIndexError(Index);
    return FAttributes[size_t(Index)];
}

TclHtmlAttribute* TclHtmlTag::AttributeByName(QStringView AName) const
{
    for (TclHtmlAttribute* attribute : FAttributes) {
        if (SameText(attribute->FName, AName))
            return attribute;
    }
    return nullptr;
}

QString TclHtmlTag::AttributeValue(QStringView AName) const
{
    const TclHtmlAttribute* attribute = AttributeByName(AName);
    return attribute ? attribute->FValue : QString();
}

void TclHtmlTag::AddAttribute(TclHtmlAttribute* AAttribute)
{
    std::unique_ptr<TclHtmlAttribute> owned(AAttribute);
    FAttributes.push_back(AAttribute);
    owned.release();
    AAttribute->FOwner = this;
}

void TclHtmlTag::AfterParse()
{
    if (SameText(FName, u"input") || SameText(FName, u"select") || SameText(FName, u"textarea"))
        FParser->AddFormControl(this, FOwner);
}

void TclHtmlTag::Process(QStringView AText, qint32 APos)
{
    TclHtmlParser& parser = *FParser;
    TclHtmlTable* top = parser.TopTable();
    const bool cellContent = IsCellContent();
    const bool inCell = cellContent && top && top->Rows().Last() && top->Rows().Last()->Cells().Last();
    if (cellContent)
        parser.AddToCurrentCell(this);
    AddToParser();
    parser.ParseAttributes(this, AText, APos);
    parser.DoParseTag(this);
    AfterParse();
    if (inCell) {
        TclHtmlTableRow* row = top->Rows().Last();
        parser.DoParseTableCellTag(top, row, row->Cells().Last(), this);
    }
}

TclHtmlTag* TclHtmlTagList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        ThrowIndexError(Index);
    return FList[size_t(Index)];
}

int TclHtmlTagList::IndexOf(const TclHtmlTag* ATag) const
{
    for (size_t i = 0; i < FList.size(); ++i) {
        if (FList[i] == ATag)
            return int(i);
    }
    return -1;
}

TclHtmlTag* TclHtmlTagList::TagByName(QStringView AName, const TclHtmlTag* StartFrom) const
{
    const int start = StartFrom ? std::max(IndexOf(StartFrom), 0) : 0;
    for (size_t i = size_t(start); i < FList.size(); ++i) {
        if (SameText(FList[i]->Name(), AName))
            return FList[i];
    }
    return nullptr;
}

TclHtmlTag* TclHtmlTagList::TagByAttributeName(QStringView AName, QStringView AttrName, QStringView AttrValue,
                                               const TclHtmlTag* StartFrom) const
{
    const int start = StartFrom ? std::max(IndexOf(StartFrom), 0) : 0;
    for (size_t i = size_t(start); i < FList.size(); ++i) {
        TclHtmlTag* tag = FList[i];
        if (!SameText(tag->Name(), AName))
            continue;
        const TclHtmlAttribute* attribute = tag->AttributeByName(AttrName);
        if (attribute && SameText(attribute->Value(), AttrValue))
            return tag;
    }
    return nullptr;
}

void TclHtmlTagList::AssignList(QStringList& AList) const
{
    AList.clear();
    for (const TclHtmlTag* tag : FList)
        AList << tag->TagSource();
}

int TclHtmlTagList::Add(TclHtmlTag* ATag)
{
    FList.push_back(ATag);
    return int(FList.size()) - 1;
}

void TclHtmlTagList::Clear()
{
    if (FOwnsObjects) {
        for (TclHtmlTag* tag : FList)
            delete tag;
    }
    FList.clear();
}
