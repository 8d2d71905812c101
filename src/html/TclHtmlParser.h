#pragma once
// A single-pass HTML scanner that builds a flat list of tags with their attributes, typed
// element lists and parse events. It keeps the raw source of every tag and decodes nothing.
#include "html/HtmlArena.h"
#include "html/TclHtmlElements.h"
#include "html/TclTagLexemChecker.h"

#include <QByteArrayView>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

enum TclHtmlParseMethod { pmAll, pmTagsOnly, pmTextOnly };

class TclHtmlParser;

using TclOnParseTag = std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag)>;
using TclOnParseAttribute = std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag, TclHtmlAttribute* Attribute)>;
using TclOnParseForm = std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm)>;
using TclOnParseLink = std::function<void(TclHtmlParser* Sender, TclHtmlLink* ALink)>;
using TclOnParseFrame = std::function<void(TclHtmlParser* Sender, TclHtmlFrame* AFrame)>;
using TclOnParseImage = std::function<void(TclHtmlParser* Sender, TclHtmlImage* AImage)>;
using TclOnParseFormControl = std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm, TclHtmlTag* AControl)>;
using TclOnParseTable = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable)>;
using TclOnParseTableRow = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow)>;
using TclOnParseTableCell =
    std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell)>;
using TclOnParseTableCellTag = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                                  TclHtmlTableCell* ACell, TclHtmlTag* ATag)>;
using TclOnParseMetaTag = std::function<void(TclHtmlParser* Sender, TclHtmlMetaTag* ATag)>;

class TclHtmlParser : public QObject {
    Q_OBJECT

public:
    // AOwner, when given, frees the parser with itself.
    explicit TclHtmlParser(QObject* AOwner = nullptr);
    ~TclHtmlParser() override;

    // Frees every tag of the last parse, empties the typed lists and the document fields.
    virtual void Clear();
    void Parse(const QString& AHtml);
    // Parses a page given as UTF-8, decoded as QString::fromUtf8 decodes it; HTML is then the
    // decoded text. The parser keeps the memory of the decoded text for its next parse.
    void ParseUtf8(QByteArrayView AHtml);
    // Parses the lines, each followed by CR LF.
    void Parse(const QStringList& AHtml);

    TclHtmlParseMethod ParseMethod() const { return FParseMethod; }
    void SetParseMethod(TclHtmlParseMethod value) { FParseMethod = value; }
    bool IncludeClosingTags() const { return FIncludeClosingTags; }
    void SetIncludeClosingTags(bool value) { FIncludeClosingTags = value; }

    TclHtmlTagList& Tags() { return FTags; }
    TclHtmlFormList& Forms() { return FForms; }
    TclHtmlLinkList& Links() { return FLinks; }
    TclHtmlImageList& Images() { return FImages; }
    TclHtmlTableList& Tables() { return FTables; }
    TclHtmlFrameList& Frames() { return FFrames; }
    TclHtmlMetaTagList& MetaTags() { return FMetaTags; }
    const QString& Title() const { return FTitle; }
    const QString& Author() const { return FAuthor; }
    const QString& Description() const { return FDescription; }
    const QString& Keywords() const { return FKeywords; }
    const QString& HTML() const { return FHTML; }

    TclOnParseTag OnParseTag;
    TclOnParseAttribute OnParseAttribute;
    TclOnParseForm OnParseForm;
    TclOnParseLink OnParseLink;
    TclOnParseFrame OnParseFrame;
    TclOnParseImage OnParseImage;
    TclOnParseFormControl OnParseFormControl;
    TclOnParseTable OnParseTable;
    TclOnParseTableRow OnParseTableRow;
    TclOnParseTableCell OnParseTableCell;
    TclOnParseTableCellTag OnParseTableCellTag;
    TclOnParseMetaTag OnParseMetaTag;

protected:
    virtual TclHtmlTag* CreateTextTag(QStringView AText, TclHtmlTag* AOwner, qint32 APos);
    // Makes the element of a collected tag source; null for an empty source. AEndPos is the
    // index (from 0) of the tag's last character, ANamePos the position of the character after "<".
    virtual TclHtmlTag* ParseTag(QStringView ASource, TclHtmlTag* AOwner, qsizetype AEndPos, qsizetype ANamePos);
    // Makes the object of the kind that AName asks for and appends it to Tags.
    virtual TclHtmlTag* CreateTag(const QString& AName, QStringView ASource, TclHtmlTag* AOwner, qint32 APos);
    virtual void ParseAttributes(TclHtmlTag* ATag, QStringView AText, qint32 APos);
    virtual void InitLexemChecker(TclTagLexemChecker& AChecker);
    virtual void InitNonClosingTags(QStringList& AList);

    virtual void DoParseTag(TclHtmlTag* ATag);
    virtual void DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* Attribute);
    virtual void DoParseForm(TclHtmlForm* AForm);
    virtual void DoParseLink(TclHtmlLink* ALink);
    virtual void DoParseFrame(TclHtmlFrame* AFrame);
    virtual void DoParseImage(TclHtmlImage* AImage);
    virtual void DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl);
    virtual void DoParseTable(TclHtmlTable* ATable);
    virtual void DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow);
    virtual void DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell);
    virtual void DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell,
                                     TclHtmlTag* ATag);
    virtual void DoParseMetaTag(TclHtmlMetaTag* ATag);

    bool CanParseTags() const { return FParseMethod == pmAll || FParseMethod == pmTagsOnly; }
    bool CanParseText() const { return FParseMethod != pmTagsOnly || FCurrentLink != nullptr; }
    bool IsNonClosingTag(QStringView ASource) const;
    // ASource without CR, LF and TAB; the result is valid until the next call.
    QStringView RemoveCrLfTab(QStringView ASource);
    void AddTag(TclHtmlTag* ATag);
    bool AddToCurrentCell(TclHtmlTag* ATag);
    TclHtmlAttribute* CreateAttribute(TclHtmlTag* ATag, const QString& AName, QStringView AValue, qint32 APos);
    void AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart);
    void ExtractDocumentInfo();

    // Names of tags and attributes repeat across a page; each distinct one is stored once per
    // parse and shared.
    const QString& SharedName(QStringView AName);
    const QString& SharedName(const QString& AName);
    // A text that lives as long as the tags of this parse: AText itself when it lies in the
    // parsed page, else a copy in the parse's memory.
    QStringView Keep(QStringView AText);

private:
    friend class TclHtmlTag;
    friend class TclHtmlForm;
    friend class TclHtmlLink;
    friend class TclHtmlFrame;
    friend class TclHtmlImage;
    friend class TclHtmlTable;
    friend class TclHtmlTableRow;
    friend class TclHtmlTableCell;
    friend class TclHtmlMetaTag;

    void ParseHTML();
    void Scan();
    void EndOfTag(qsizetype i, bool closing, QStringView source, qsizetype tagStart, TclHtmlTagStack& stack);
    TclHtmlTable* TopTable() const { return FTableStack ? static_cast<TclHtmlTable*>(FTableStack->Top()) : nullptr; }

    TclHtmlTagList FTags{true};
    TclHtmlFormList FForms;
    TclHtmlLinkList FLinks;
    TclHtmlImageList FImages;
    TclHtmlTableList FTables;
    TclHtmlFrameList FFrames;
    TclHtmlMetaTagList FMetaTags;
    QString FKeywords;
    QString FDescription;
    QString FAuthor;
    QString FTitle;
    TclHtmlParseMethod FParseMethod = pmTagsOnly;
    bool FIncludeClosingTags = false;
    std::unique_ptr<TclHtmlTagStack> FTableStack;
    TclHtmlLink* FCurrentLink = nullptr;
    QStringList FNonClosingTags;
    bool FNonClosingTagsReady = false;
    // For each lowercased first character, a bit for the size of every non-closing name that
    // starts with it; names too long or not ASCII at the start make FNonClosingUnusual.
    std::array<quint64, 128> FNonClosingSizes{};
    bool FNonClosingUnusual = false;
    QString FHTML;
    // Names are short; a plain FNV-1a over their code units hashes them faster than the
    // library's byte hash.
    struct NameHash {
        size_t operator()(std::u16string_view name) const noexcept
        {
            size_t h = 1469598103934665603ull;
            for (const char16_t c : name)
                h = (h ^ c) * 1099511628211ull;
            return h;
        }
    };
    std::unordered_map<std::u16string_view, QString, NameHash> FSharedNames;
    std::array<const QString*, 256> FRecentNames{}; // see SharedName
    const QString* FLastSharedName = nullptr;       // a name handed on to a tag's constructor is found at once
    // During a parse: the stack of open elements, and for each of its levels the innermost form
    // at or below it, so that a form control finds its form without walking its owners.
    TclHtmlTagStack* FOpenElements = nullptr;
    std::vector<TclHtmlForm*> FFormScopes;
    static constexpr size_t kKeptSharedNames = 4096;
    // Buffers of Scan, ParseAttributes and RemoveCrLfTab, kept from one parse to the next.
    std::u16string FTextBuffer;
    std::u16string FSourceBuffer;
    std::u16string FAttributeValue;
    std::u16string FWithoutCrLfTab;
    // Tags, attributes and texts of the parse that are not in the page; its memory is kept from
    // one parse to the next.
    HtmlArena FArena;
};
