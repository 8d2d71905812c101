#include "html/TclHtmlTag.h"

#include "html/HtmlText.h"
#include "html/TclHtmlParser.h"
#include "util/AsciiText.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowIndexError(int index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

TclHtmlTag::TclHtmlTag(const QString& AName, QStringView ATagSource, TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : FOwner(AOwner), FParser(AParser)
{
    if (!AParser)
        throw std::invalid_argument("a tag needs the parser that keeps its texts");
    FName = &AParser->SharedName(AName);
    // The pointer and length must come from the view that Keep returns, because ASource text
    // outside the page is copied and the caller's buffer may not outlive this call.
    const QStringView source = AParser->Keep(ATagSource);
    FTagSource = source.utf16();
    FTagSourceLength = qint32(source.size());
}

TclHtmlTag::~TclHtmlTag()
{
    // Attributes in the parser's memory only have their destructor run, since delete would hand
    // the heap a block it never gave out. The pointer array also belongs to that memory, so it is
    // not freed here.
    for (quint32 i = 0; i < FAttributeCount; ++i) {
        TclHtmlAttribute* attribute = FAttributes[i];
        if (attribute->FInParserMemory)
            attribute->~TclHtmlAttribute();
        else
            delete attribute;
    }
}

// A pushed element becomes the owner of the text that follows it. In "<b>hi", with b pushed, the
// text's owner is b while b's own owner is something else, so the result is "hi". If the tag was
// not pushed, both share one owner and the tag's own source is returned.
QStringView TclHtmlTag::TextView() const
{
    // An element that was pushed owns the text right after its start tag.
    if (!FIsText && FNextTag && FNextTag->FIsText && FNextTag->FOwner != FOwner)
        return FNextTag->TagSourceView();
    return TagSourceView();
}

TclHtmlAttribute* TclHtmlTag::Attributes(int Index) const
{
    if (Index < 0 || Index >= AttributeCount())
        ThrowIndexError(Index);
    return FAttributes[Index];
}

TclHtmlAttribute* TclHtmlTag::AttributeByName(QStringView AName) const
{
    for (quint32 i = 0; i < FAttributeCount; ++i) {
        if (SameAsciiText(*FAttributes[i]->FName, AName))
            return FAttributes[i];
    }
    return nullptr;
}

// A missing attribute and one with an empty value look alike here; AttributeByName tells them
// apart.
QStringView TclHtmlTag::AttributeValueView(QStringView AName) const
{
    const TclHtmlAttribute* attribute = AttributeByName(AName);
    return attribute ? attribute->FValue : QStringView();
}

qint32 TclHtmlTag::IntAttributeValue(QStringView AName) const
{
    return HtmlStrToIntDef(AttributeValueView(AName), 0);
}

void TclHtmlTag::AddAttribute(TclHtmlAttribute* AAttribute)
{
    // Holds a heap attribute while the calls below may throw, so that it is freed on failure. One
    // in the parser's memory must not be deleted, hence the null.
    std::unique_ptr<TclHtmlAttribute> owned(AAttribute->FInParserMemory ? nullptr : AAttribute);
    // The array doubles whenever the count reaches a power of two; old arrays stay in the
    // parser's memory until the parse is cleared.
    if ((FAttributeCount & (FAttributeCount - 1)) == 0) {
        // Capacity runs 0, 1, 2, 4, 8. At count 4, 4 & 3 is 0, so the array is full and grows to
        // 8; at count 3, 3 & 2 is 2, so a slot is still free.
        const quint32 capacity = FAttributeCount ? FAttributeCount * 2 : 1;
        auto** grown = static_cast<TclHtmlAttribute**>(
            FParser->FArena.Allocate(capacity * sizeof(TclHtmlAttribute*), alignof(TclHtmlAttribute*)));
        std::copy(FAttributes, FAttributes + FAttributeCount, grown);
        FAttributes = grown;
    }
    AAttribute->FName = &FParser->SharedName(*AAttribute->FName);
    AAttribute->FValue = FParser->Keep(AAttribute->FValue);
    FAttributes[FAttributeCount++] = AAttribute;
    owned.release();
    AAttribute->FOwner = this;
}

void TclHtmlTag::AfterParse()
{
    if (SameAsciiText(*FName, u"input") || SameAsciiText(*FName, u"select") || SameAsciiText(*FName, u"textarea"))
        FParser->AddFormControl(this, FOwner);
}

void TclHtmlTag::Process(QStringView AText, qint32 APos)
{
    TclHtmlParser& parser = *FParser;
    TclHtmlTable* top = parser.TopTable();
    const bool cellContent = IsCellContent();
    // Decided before AddToParser, which may change the parser's typed lists, so the answer
    // describes the cell that was current before this tag was filed.
    const bool inCell = cellContent && top && top->Rows().Last() && top->Rows().Last()->Cells().Last();
    if (cellContent)
        parser.AddToCurrentCell(this);
    AddToParser();
    // Attributes come before the tag event so that its handlers can read them, and AfterParse also
    // relies on them being complete.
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
    // StartFrom itself is tested too, so a search for the next match must start from the tag after
    // the last hit. A StartFrom that is not in the list gives -1, raised to 0, and the whole list
    // is searched.
    const int start = StartFrom ? std::max(IndexOf(StartFrom), 0) : 0;
    for (size_t i = size_t(start); i < FList.size(); ++i) {
        if (SameAsciiText(FList[i]->Name(), AName))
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
        if (!SameAsciiText(tag->Name(), AName))
            continue;
        const TclHtmlAttribute* attribute = tag->AttributeByName(AttrName);
        // A tag without the attribute never matches, even when AttrValue is empty.
        if (attribute && SameAsciiText(attribute->ValueView(), AttrValue))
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

void TclHtmlTagList::Clear()
{
    // A list that does not own its tags just forgets them. In the owning list either branch runs
    // the virtual destructor, which also disposes of the attributes.
    if (FOwnsObjects) {
        for (TclHtmlTag* tag : FList) {
            if (tag->FInParserMemory)
                tag->~TclHtmlTag();
            else
                delete tag;
        }
    }
    FList.clear();
}
