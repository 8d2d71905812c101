#pragma once
// The tag model: attributes, tags, the flat tag list and the tag stack.
//
// Texts of tags and attributes are views: into the parsed page where the text stands there as
// it is, otherwise into memory the parser keeps for the parse. They stay valid until the
// parser's next Parse or Clear, like the tags themselves. The QString accessors return copies
// that may outlive the parser.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TclHtmlParser;
class TclHtmlTag;
class TclHtmlForm;

// One attribute of a tag: the name as written and the value without its quotes.
class TclHtmlAttribute {
public:
    // AName and AValue need only live until the attribute is given to a tag (AddAttribute),
    // which keeps its own copies (none for a value that lies in the parsed page).
    TclHtmlAttribute(const QString& AName, QStringView AValue) : FName(&AName), FValue(AValue) { }

    const QString& Name() const { return *FName; }
    QString Value() const { return FValue.toString(); }
    QStringView ValueView() const { return FValue; }
    TclHtmlTag* Owner() const { return FOwner; }
    // Position (from 1) of the value's first character; 0 when the value is empty.
    qint32 InnerTextPos() const { return FInnerTextPos; }

private:
    friend class TclHtmlTag;
    friend class TclHtmlParser;

    const QString* FName;
    QStringView FValue;
    TclHtmlTag* FOwner = nullptr;
    qint32 FInnerTextPos = 0;
    bool FInParserMemory = false;
};

// One element, text run or closing-tag record, in document order. Element kinds derive from it.
class TclHtmlTag {
public:
    // AParser is required: the tag keeps its texts in the parser's memory for the parse.
    TclHtmlTag(const QString& AName, QStringView ATagSource, TclHtmlTag* AOwner, TclHtmlParser* AParser);
    virtual ~TclHtmlTag();
    TclHtmlTag(const TclHtmlTag&) = delete;
    TclHtmlTag& operator=(const TclHtmlTag&) = delete;

    TclHtmlTag* Owner() const { return FOwner; }
    const QString& Name() const { return *FName; }
    bool IsText() const { return FIsText; }
    QString TagSource() const { return TagSourceView().toString(); }
    QStringView TagSourceView() const { return QStringView(FTagSource, FTagSourceLength); }
    // The text after the start tag when the element owns it, else the tag's own source.
    QString Text() const { return TextView().toString(); }
    QStringView TextView() const;
    int AttributeCount() const { return int(FAttributeCount); }
    // Throws std::out_of_range outside 0 .. AttributeCount() - 1.
    TclHtmlAttribute* Attributes(int Index) const;
    TclHtmlParser* Parser() const { return FParser; }
    TclHtmlTag* NextTag() const { return FNextTag; }
    bool IsClosingTag() const { return FIsClosingTag; }
    qint32 InnerTextPos() const { return FInnerTextPos; }

    // The first attribute whose name is the same text as AName (ASCII letters folded), or null.
    TclHtmlAttribute* AttributeByName(QStringView AName) const;
    // Its value, or empty text.
    QString AttributeValue(QStringView AName) const { return AttributeValueView(AName).toString(); }
    QStringView AttributeValueView(QStringView AName) const;
    // Its value read as a number (as HtmlStrToIntDef reads it), or 0.
    qint32 IntAttributeValue(QStringView AName) const;
    // Takes ownership of AAttribute (made with new, or by the parser) and becomes its owner.
    void AddAttribute(TclHtmlAttribute* AAttribute);

    // The parse step the parser runs on each element it makes from the page.
    void Process(QStringView AText, qint32 APos);

protected:
    // Puts the tag into the parser's typed lists; runs before its attributes are parsed.
    virtual void AddToParser() { }
    // Runs after the attributes and the tag event; fires the kind's own event.
    virtual void AfterParse();
    // Whether the tag is collected into the current table cell.
    virtual bool IsCellContent() const { return true; }
    // The form this tag is, if it is one.
    virtual TclHtmlForm* AsForm() { return nullptr; }

private:
    friend class TclHtmlParser;
    friend class TclHtmlTagList;

    // The fields are laid out to keep the object small: a page has a tag every forty bytes or so.
    const QString* FName; // one copy per distinct name, kept by the parser
    TclHtmlTag* FOwner;
    TclHtmlParser* FParser;
    TclHtmlTag* FNextTag = nullptr;
    const char16_t* FTagSource = nullptr;
    // The attributes in source order, in an array the parser keeps; its capacity is the count
    // rounded up to a power of two.
    TclHtmlAttribute** FAttributes = nullptr;
    qint32 FTagSourceLength = 0;
    quint32 FAttributeCount = 0;
    qint32 FInnerTextPos = 0;
    bool FIsText = false;
    bool FIsClosingTag = false;
    bool FInParserMemory = false;
};

// A list of tags. Only the parser's main list owns its tags.
class TclHtmlTagList {
public:
    explicit TclHtmlTagList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) { }
    virtual ~TclHtmlTagList() { Clear(); }
    TclHtmlTagList(const TclHtmlTagList&) = delete;
    TclHtmlTagList& operator=(const TclHtmlTagList&) = delete;

    int Count() const { return int(FList.size()); }
    TclHtmlTag* First() const { return FList.empty() ? nullptr : FList.front(); }
    TclHtmlTag* Last() const { return FList.empty() ? nullptr : FList.back(); }
    // Throws std::out_of_range outside 0 .. Count() - 1.
    TclHtmlTag* Items(int Index) const;
    int IndexOf(const TclHtmlTag* ATag) const;
    // The first entry from StartFrom on (from the start when StartFrom is null or absent) whose
    // name is the same text as AName.
    TclHtmlTag* TagByName(QStringView AName, const TclHtmlTag* StartFrom = nullptr) const;
    // Likewise, also requiring the entry's first attribute named AttrName to have the value
    // AttrValue (same text).
    TclHtmlTag* TagByAttributeName(QStringView AName, QStringView AttrName, QStringView AttrValue,
                                   const TclHtmlTag* StartFrom = nullptr) const;
    // Empties AList, then adds the source of every entry.
    void AssignList(QStringList& AList) const;
    int Add(TclHtmlTag* ATag)
    {
        FList.push_back(ATag);
        return int(FList.size()) - 1;
    }
    void Clear();

    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    std::vector<TclHtmlTag*> FList;
    bool FOwnsObjects;
};

// A stack of tag references; it owns none of them.
class TclHtmlTagStack {
public:
    TclHtmlTag* Push(TclHtmlTag* AItem)
    {
        FList.push_back(AItem);
        return AItem;
    }
    TclHtmlTag* Pop()
    {
        if (FList.empty())
            return nullptr;
        TclHtmlTag* top = FList.back();
        FList.pop_back();
        return top;
    }
    TclHtmlTag* Top() const { return FList.empty() ? nullptr : FList.back(); }
    bool IsEmpty() const { return FList.empty(); }

private:
    std::vector<TclHtmlTag*> FList;
};
