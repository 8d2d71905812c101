#pragma once
// The element kinds the parser makes typed objects for, and their typed lists.
#include "html/TclHtmlTag.h"

#include <typeinfo>

// A tag list whose entries are all of one element kind.
template <class T>
class TclHtmlTypedList : public TclHtmlTagList {
public:
    // Non-owning unless asked otherwise, so a list made without arguments never deletes the tags
    // it refers to.
    explicit TclHtmlTypedList(bool AOwnsObjects = false) : TclHtmlTagList(AOwnsObjects) { }
    // Throws std::out_of_range outside the list, std::bad_cast for an entry of another kind.
    T* Items(int Index) const
    {
        // The base call does the range check; the cast below checks only the kind. A null entry is
        // returned as null and does not throw.
        TclHtmlTag* tag = TclHtmlTagList::Items(Index);
        T* typed = dynamic_cast<T*>(tag);
        if (tag && !typed)
            throw std::bad_cast();
        return typed;
    }
    // First and Last cast without a check, unlike Items: they rely on only tags of kind T having
    // been added. A null from the base list stays null.
    T* First() const { return static_cast<T*>(TclHtmlTagList::First()); }
    T* Last() const { return static_cast<T*>(TclHtmlTagList::Last()); }
};

class TclHtmlForm : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    TclHtmlTagList& Controls() { return FControls; }
    const TclHtmlTagList& Controls() const { return FControls; }
    QString FormName() const { return AttributeValue(u"name"); }
    QString Action() const { return AttributeValue(u"action"); }
    QString EncType() const { return AttributeValue(u"enctype"); }
    QString Method() const { return AttributeValue(u"method"); }

protected:
    void AddToParser() override;
    void AfterParse() override;
    // Lets code that holds a plain TclHtmlTag reach the form without a dynamic_cast.
    TclHtmlForm* AsForm() override { return this; }

private:
    TclHtmlTagList FControls{false};
};

class TclHtmlLink : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    // Every tag and text made while this link was the current one.
    TclHtmlTagList& Tags() { return FTags; }
    const TclHtmlTagList& Tags() const { return FTags; }
    QString Href() const { return AttributeValue(u"href"); }
    QString Target() const { return AttributeValue(u"target"); }
    // The texts of the text tags in Tags joined, trimmed of controls and spaces at both ends.
    QString LinkText() const;

protected:
    void AddToParser() override;
    void AfterParse() override;

private:
    TclHtmlTagList FTags{false};
};

class TclHtmlFrame : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    QString Src() const { return AttributeValue(u"src"); }

protected:
    void AddToParser() override;
    void AfterParse() override;
};

class TclHtmlImage : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    QString Src() const { return AttributeValue(u"src"); }
    QString Alt() const { return AttributeValue(u"alt"); }
    qint32 Height() const { return IntAttributeValue(u"height"); }
    qint32 Width() const { return IntAttributeValue(u"width"); }

protected:
    void AddToParser() override;
    void AfterParse() override;
};

// Declared ahead because the row and cell lists name these types before they are defined. That
// works because the template's casts are compiled only where they are used, and there the types
// must be complete.
class TclHtmlTableRow;
class TclHtmlTableCell;

class TclHtmlTableRowList : public TclHtmlTypedList<TclHtmlTableRow> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

class TclHtmlTableCellList : public TclHtmlTypedList<TclHtmlTableCell> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

class TclHtmlTable : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    TclHtmlTableRowList& Rows() { return FRows; }
    const TclHtmlTableRowList& Rows() const { return FRows; }
    qint32 Border() const { return IntAttributeValue(u"border"); }
    qint32 CellSpacing() const { return IntAttributeValue(u"cellspacing"); }
    qint32 CellPadding() const { return IntAttributeValue(u"cellpadding"); }
    qint32 Width() const { return IntAttributeValue(u"width"); }
    qint32 Height() const { return IntAttributeValue(u"height"); }

protected:
    void AddToParser() override;
    void AfterParse() override;

private:
    // Default-made and so non-owning: destroying the table leaves its rows alone. Rows arrive from
    // TclHtmlTableRow::AddToParser while this table is on top.
    TclHtmlTableRowList FRows;
};

// What rows and cells have alike: span and size attributes, and neither goes into a cell.
class TclHtmlTablePart : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    qint32 ColSpan() const { return IntAttributeValue(u"colspan"); }
    qint32 RowSpan() const { return IntAttributeValue(u"rowspan"); }
    qint32 Width() const { return IntAttributeValue(u"width"); }
    qint32 Height() const { return IntAttributeValue(u"height"); }

protected:
    bool IsCellContent() const override { return false; }
};

class TclHtmlTableRow : public TclHtmlTablePart {
public:
    using TclHtmlTablePart::TclHtmlTablePart;
    TclHtmlTableCellList& Cells() { return FCells; }
    const TclHtmlTableCellList& Cells() const { return FCells; }

protected:
    void AddToParser() override;
    void AfterParse() override;

private:
    // In the order the cells were added; a new cell goes to the last row of its table, so earlier
    // rows no longer grow once another row has been added.
    TclHtmlTableCellList FCells;
};

class TclHtmlTableCell : public TclHtmlTablePart {
public:
    using TclHtmlTablePart::TclHtmlTablePart;
    // Every tag and text made while this was the last cell of the table on top.
    TclHtmlTagList& Tags() { return FTags; }
    const TclHtmlTagList& Tags() const { return FTags; }

protected:
    void AddToParser() override;
    void AfterParse() override;

private:
    TclHtmlTagList FTags{false};
};

class TclHtmlMetaTag : public TclHtmlTag {
public:
    using TclHtmlTag::TclHtmlTag;
    // A meta tag normally carries either name or http-equiv, and content holds the value belonging
    // to whichever is there.
    QString MetaName() const { return AttributeValue(u"name"); }
    QString Content() const { return AttributeValue(u"content"); }
    QString HttpEquiv() const { return AttributeValue(u"http-equiv"); }

protected:
    void AddToParser() override;
    void AfterParse() override;
};

class TclHtmlFormList : public TclHtmlTypedList<TclHtmlForm> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
    TclHtmlForm* FormByName(QStringView AName, const TclHtmlTag* StartFrom = nullptr) const
    {
        // The unchecked cast rests on two things: the search asks for "form" tags only, and
        // TclHtmlForm::AddToParser enters nothing but forms.
        return static_cast<TclHtmlForm*>(TagByAttributeName(u"form", u"name", AName, StartFrom));
    }
};

class TclHtmlLinkList : public TclHtmlTypedList<TclHtmlLink> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

class TclHtmlFrameList : public TclHtmlTypedList<TclHtmlFrame> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

class TclHtmlImageList : public TclHtmlTypedList<TclHtmlImage> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

class TclHtmlTableList : public TclHtmlTypedList<TclHtmlTable> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};

// Like the other lists of one kind, this adds only a type name to the template; ownership is still
// chosen through the inherited constructor.
class TclHtmlMetaTagList : public TclHtmlTypedList<TclHtmlMetaTag> {
public:
    using TclHtmlTypedList::TclHtmlTypedList;
};
