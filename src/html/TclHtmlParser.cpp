#include "html/TclHtmlParser.h"

#include "html/HtmlText.h"

#include <string>

namespace {

// Releases what exists only during a parse, also when an event handler throws.
class ParseScope {
public:
    explicit ParseScope(std::unique_ptr<TclHtmlTagStack>& tableStack) : tableStack_(tableStack)
    {
        tableStack_ = std::make_unique<TclHtmlTagStack>();
    }
    ~ParseScope() { tableStack_.reset(); }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    std::unique_ptr<TclHtmlTagStack>& tableStack_;
};

QStringView ViewOf(const std::u16string& text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

qint32 Position(qsizetype value)
{
    return qint32(value);
}

// The kind of element a name asks for; only the name itself counts.
TclHtmlTag* NewTagOfKind(const QString& name, const QString& source, TclHtmlTag* owner, TclHtmlParser* parser)
{
    switch (name.size()) {
    case 1:
        if (SameText(name, u"a"))
            return new TclHtmlLink(name, source, owner, parser);
        break;
    case 2:
        if (SameText(name, u"tr"))
            return new TclHtmlTableRow(name, source, owner, parser);
        if (SameText(name, u"td") || SameText(name, u"th"))
            return new TclHtmlTableCell(name, source, owner, parser);
        break;
    case 3:
        if (SameText(name, u"img"))
            return new TclHtmlImage(name, source, owner, parser);
        break;
    case 4:
        if (SameText(name, u"form"))
            return new TclHtmlForm(name, source, owner, parser);
        if (SameText(name, u"meta"))
            return new TclHtmlMetaTag(name, source, owner, parser);
        break;
    case 5:
        if (SameText(name, u"frame"))
            return new TclHtmlFrame(name, source, owner, parser);
        if (SameText(name, u"table"))
            return new TclHtmlTable(name, source, owner, parser);
        break;
    case 6:
        if (SameText(name, u"iframe"))
            return new TclHtmlFrame(name, source, owner, parser);
        break;
    default:
        break;
    }
    return new TclHtmlTag(name, source, owner, parser);
}

} // namespace

TclHtmlParser::TclHtmlParser(QObject* AOwner) : QObject(AOwner)
{
    // InitNonClosingTags is virtual; a subclass's version can only run once construction is
    // over, so the list is filled at the start of the first parse.
}

TclHtmlParser::~TclHtmlParser() = default;

void TclHtmlParser::Clear()
{
    FTags.Clear();
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FTables.Clear();
    FFrames.Clear();
    FMetaTags.Clear();
    FTitle.clear();
    FAuthor.clear();
    FDescription.clear();
    FKeywords.clear();
    FSharedNames.clear();
}

void TclHtmlParser::Parse(const QStringList& AHtml)
{
    QString text;
    for (const QString& line : AHtml)
        text += line + QStringLiteral("\r\n");
    Parse(text);
}

void TclHtmlParser::Parse(const QString& AHtml)
{
    Clear();
    FHTML = AHtml;
    if (FHTML.isEmpty())
        return;
    if (!FNonClosingTagsReady) {
        InitNonClosingTags(FNonClosingTags);
        FNonClosingTagsReady = true;
    }
    {
        ParseScope scope(FTableStack);
        FCurrentLink = nullptr;
        Scan();
    }
    ExtractDocumentInfo();
}

void TclHtmlParser::Scan()
{
    const char16_t* html = QStringView(FHTML).utf16();
    const qsizetype n = FHTML.size();
    std::u16string text;
    std::u16string source;
    bool inTag = false;
    bool closing = false;
    bool inComment = false;
    qsizetype tagStart = 0;
    TclHtmlTagStack stack;
    TclTagLexemChecker checker;
    InitLexemChecker(checker);

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = html[i];
        switch (checker.CheckLexems(QChar(AsciiLower(c)))) {
        case clEnterTag:
            if (!inComment) {
                source.push_back(c);
                inComment = true;
                ParseTag(ViewOf(source), stack.Top(), i, tagStart + 2);
                inTag = false;
                closing = false;
            }
            break;
        case clLeaveTag:
            inComment = false;
            if (FIncludeClosingTags) {
                TclHtmlTag* top = stack.Top();
                const qsizetype endLength = checker.EndLexemLength(checker.CheckedLexem());
                TclHtmlTag* record = CreateTag(SharedName(ViewOf(source)), QString(), top ? top->Owner() : nullptr,
                                               Position(i - endLength + 2));
                record->FIsClosingTag = true;
            }
            break;
        case clNone:
            break;
        }
        if (inComment)
            continue;

        switch (c) {
        case u'/':
            if (!inTag)
                break;
            if (i > 0 && html[i - 1] == u'<')
                closing = true;
            else if (i < n - 1 && html[i + 1] != u'>')
                source.push_back(c);
            continue;
        case u'<':
            if (!inTag) {
                source.clear();
                tagStart = i;
                inTag = true;
                if (CanParseText() && !text.empty()) {
                    const qsizetype length = qsizetype(text.size());
                    CreateTextTag(ViewOf(text).toString(), stack.Top(), Position(i - length + 1));
                    text.clear();
                }
            }
            continue;
        case u'>':
            if (inTag) {
                EndOfTag(i, closing, ViewOf(source), tagStart, stack);
                inTag = false;
                closing = false;
                source.clear();
                tagStart = i;
            }
            continue;
        default:
            break;
        }
        if (inTag)
            source.push_back(c);
        else if (CanParseText())
            text.push_back(c);
    }
}

void TclHtmlParser::EndOfTag(qsizetype i, bool closing, QStringView source, qsizetype tagStart, TclHtmlTagStack& stack)
{
    if (closing) {
        // The name of a closing tag is its whole source as collected, a trailing space included.
        TclHtmlTag* owner = nullptr;
        if (TclHtmlTag* top = stack.Top()) {
            owner = top->Owner();
            if (SameText(top->Name(), source)) {
                stack.Pop();
                if (!FTableStack->IsEmpty() && SameText(source, u"table"))
                    FTableStack->Pop();
            }
        }
        if (SameText(source, u"a"))
            FCurrentLink = nullptr;
        if (FIncludeClosingTags) {
            TclHtmlTag* record = CreateTag(SharedName(source), QString(), owner, Position(i - source.size() - 1));
            record->FIsClosingTag = true;
        }
        return;
    }
    if (!CanParseTags())
        return;
    TclHtmlTag* top = stack.Top();
    if (FHTML.utf16()[i - 1] == u'/' || IsNonClosingTag(source)) {
        TclHtmlTag* tag = ParseTag(source, top, i, tagStart + 2);
        if (tag && SameText(tag->Name(), u"a"))
            FCurrentLink = nullptr;
    } else if (TclHtmlTag* tag = ParseTag(source, top, i, tagStart + 2)) {
        stack.Push(tag);
    }
}

TclHtmlTag* TclHtmlParser::CreateTextTag(const QString& AText, TclHtmlTag* AOwner, qint32 APos)
{
    TclHtmlTag* tag = new TclHtmlTag(QString(), AText, AOwner, this);
    AddTag(tag);
    if (FCurrentLink)
        FCurrentLink->Tags().Add(tag);
    tag->FInnerTextPos = APos;
    TclHtmlTable* top = TopTable();
    const bool inCell = AddToCurrentCell(tag);
    tag->FIsText = true;
    DoParseTag(tag);
    if (inCell) {
        TclHtmlTableRow* row = top->Rows().Last();
        DoParseTableCellTag(top, row, row->Cells().Last(), tag);
    }
    return tag;
}

TclHtmlTag* TclHtmlParser::ParseTag(QStringView ASource, TclHtmlTag* AOwner, qsizetype AEndPos, qsizetype ANamePos)
{
    if (ASource.isEmpty())
        return nullptr;
    const qsizetype nameLength = TagNameLength(ASource);
    TclHtmlTag* tag = CreateTag(SharedName(ASource.left(nameLength)), RemoveCrLfTab(ASource), AOwner,
                                Position(AEndPos + 2));
    if (FCurrentLink)
        FCurrentLink->Tags().Add(tag);
    tag->Process(ASource.mid(nameLength), Position(ANamePos + nameLength));
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTag(const QString& AName, const QString& ASource, TclHtmlTag* AOwner, qint32 APos)
{
    std::unique_ptr<TclHtmlTag> tag(NewTagOfKind(AName, ASource, AOwner, this));
    AddTag(tag.get());
    tag->FInnerTextPos = APos;
    return tag.release();
}

void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, QStringView AText, qint32 APos)
{
    if (AText.isEmpty() || SameText(ATag->Name(), u"!DOCTYPE"))
        return;
    // Name is always a run of AText; Value may skip quote characters, so it is collected.
    qsizetype nameStart = 0;
    qsizetype nameLength = 0;
    std::u16string& value = FAttributeValue;
    value.clear();
    bool hasName = false;
    bool hasValue = false;
    bool afterEquals = false;
    bool inQuotes = false;
    bool pendingSeparator = false;
    char16_t quoteChar = 0;
    qsizetype valueStart = 0;

    const char16_t* p = AText.utf16();
    auto appendToName = [&](qsizetype at) {
        if (hasName) {
            ++nameLength;
        } else {
            nameStart = at;
            nameLength = 1;
            hasName = true;
        }
    };
    auto appendToValue = [&](qsizetype at) {
        if (hasValue) {
            value.push_back(p[at]);
        } else {
            value.assign(1, p[at]);
            hasValue = true;
            valueStart = at;
        }
    };
    auto name = [&]() { return SharedName(AText.mid(nameStart, nameLength)); };
    auto emitValue = [&]() { CreateAttribute(ATag, name(), ViewOf(value).toString(), Position(APos + valueStart)); };
    auto emitBare = [&]() { CreateAttribute(ATag, name(), QString(), 0); };
    auto reset = [&]() { hasName = afterEquals = hasValue = inQuotes = false; };

    for (qsizetype k = 0; k < AText.size(); ++k) {
        const char16_t c = p[k];
        switch (KindOf(c)) {
        case HtmlCharKind::WhiteSpace:
            if (inQuotes)
                appendToValue(k);
            else if (hasValue) {
                emitValue();
                reset();
            } else if (hasName)
                pendingSeparator = true;
            break;
        case HtmlCharKind::EqualsSign:
            if (inQuotes || hasValue)
                appendToValue(k);
            else {
                afterEquals = hasName;
                hasName = false;
                hasValue = false;
            }
            pendingSeparator = false;
            break;
        case HtmlCharKind::Quote:
            if (afterEquals && inQuotes) {
                if (c != quoteChar)
                    appendToValue(k);
                else {
                    if (!hasValue)
                        emitBare();
                    inQuotes = false;
                    afterEquals = false;
                }
            } else if (afterEquals) {
                quoteChar = c;
                inQuotes = true;
            } else {
                reset();
            }
            pendingSeparator = false;
            break;
        case HtmlCharKind::Other:
            if (pendingSeparator) {
                emitBare();
                reset();
                appendToName(k);
            } else if (afterEquals) {
                appendToValue(k);
            } else if (hasValue) {
                emitValue();
                reset();
                appendToName(k);
            } else {
                appendToName(k);
            }
            pendingSeparator = false;
            break;
        }
    }
    if (hasValue)
        emitValue();
    else if (hasName)
        emitBare();
}

void TclHtmlParser::InitLexemChecker(TclTagLexemChecker& AChecker)
{
    AChecker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
}

void TclHtmlParser::InitNonClosingTags(QStringList& AList)
{
    AList << QStringLiteral("br") << QStringLiteral("input") << QStringLiteral("select") << QStringLiteral("textarea")
          << QStringLiteral("frame") << QStringLiteral("iframe") << QStringLiteral("img") << QStringLiteral("!doctype")
          << QStringLiteral("link");
}

void TclHtmlParser::DoParseTag(TclHtmlTag* ATag)
{
    if (OnParseTag)
        OnParseTag(this, ATag);
}

void TclHtmlParser::DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* Attribute)
{
    if (OnParseAttribute)
        OnParseAttribute(this, ATag, Attribute);
}

void TclHtmlParser::DoParseForm(TclHtmlForm* AForm)
{
    if (OnParseForm)
        OnParseForm(this, AForm);
}

void TclHtmlParser::DoParseLink(TclHtmlLink* ALink)
{
    if (OnParseLink)
        OnParseLink(this, ALink);
}

void TclHtmlParser::DoParseFrame(TclHtmlFrame* AFrame)
{
    if (OnParseFrame)
        OnParseFrame(this, AFrame);
}

void TclHtmlParser::DoParseImage(TclHtmlImage* AImage)
{
    if (OnParseImage)
        OnParseImage(this, AImage);
}

void TclHtmlParser::DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl)
{
    if (OnParseFormControl)
        OnParseFormControl(this, AForm, AControl);
}

void TclHtmlParser::DoParseTable(TclHtmlTable* ATable)
{
    if (OnParseTable)
        OnParseTable(this, ATable);
}

void TclHtmlParser::DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow)
{
    if (OnParseTableRow)
        OnParseTableRow(this, ATable, ARow);
}

void TclHtmlParser::DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell)
{
    if (OnParseTableCell)
        OnParseTableCell(this, ATable, ARow, ACell);
}

void TclHtmlParser::DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell,
                                        TclHtmlTag* ATag)
{
    if (OnParseTableCellTag)
        OnParseTableCellTag(this, ATable, ARow, ACell, ATag);
}

void TclHtmlParser::DoParseMetaTag(TclHtmlMetaTag* ATag)
{
    if (OnParseMetaTag)
        OnParseMetaTag(this, ATag);
}

bool TclHtmlParser::IsNonClosingTag(QStringView ASource) const
{
    if (ASource.isEmpty())
        return true;
    const QStringView name = TrimControlsAndSpaces(ASource.left(TagNameLength(ASource)));
    for (const QString& entry : FNonClosingTags) {
        if (SameText(entry, name))
            return true;
    }
    return false;
}

QString TclHtmlParser::RemoveCrLfTab(QStringView ASource)
{
    QString result(ASource.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype length = 0;
    const char16_t* in = ASource.utf16();
    for (qsizetype k = 0; k < ASource.size(); ++k) {
        const char16_t c = in[k];
        if (c != u'\r' && c != u'\n' && c != u'\t')
            out[length++] = c;
    }
    result.truncate(length);
    return result;
}

void TclHtmlParser::AddTag(TclHtmlTag* ATag)
{
    if (TclHtmlTag* last = FTags.Last())
        last->FNextTag = ATag;
    FTags.Add(ATag);
}

bool TclHtmlParser::AddToCurrentCell(TclHtmlTag* ATag)
{
    TclHtmlTable* table = TopTable();
    if (!table)
        return false;
    TclHtmlTableRow* row = table->Rows().Last();
    TclHtmlTableCell* cell = row ? row->Cells().Last() : nullptr;
    if (!cell)
        return false;
    cell->Tags().Add(ATag);
    return true;
}

TclHtmlAttribute* TclHtmlParser::CreateAttribute(TclHtmlTag* ATag, const QString& AName, const QString& AValue,
                                                 qint32 APos)
{
    auto* attribute = new TclHtmlAttribute(AName, AValue);
    attribute->FInnerTextPos = APos;
    ATag->AddAttribute(attribute);
    DoParseAttribute(ATag, attribute);
    return attribute;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart)
{
    // The owner chain is the stack of open elements when the control was made; every tag keeps
    // the innermost form of its chain, so no walk is needed.
    if (!AStart)
        return;
    TclHtmlForm* form = AStart->AsForm() ? AStart->AsForm() : AStart->FEnclosingForm;
    if (!form)
        return;
    form->Controls().Add(AControl);
    DoParseFormControl(form, AControl);
}

void TclHtmlParser::ExtractDocumentInfo()
{
    if (const TclHtmlTag* title = FTags.TagByName(u"title")) {
        if (title->NextTag() && title->NextTag()->IsText())
            FTitle = title->NextTag()->Text();
    }
    auto content = [this](QStringView name) {
        const TclHtmlTag* meta = FMetaTags.TagByAttributeName(u"meta", u"name", name);
        return meta ? meta->AttributeValue(u"content") : QString();
    };
    FAuthor = content(u"author");
    FDescription = content(u"description");
    FKeywords = content(u"keywords");
}

QString TclHtmlParser::SharedName(QStringView AName)
{
    const std::u16string_view key(AName.utf16(), size_t(AName.size()));
    const auto found = FSharedNames.find(key);
    if (found != FSharedNames.end())
        return found->second;
    QString name = AName.toString();
    FSharedNames.emplace(std::u16string_view(QStringView(name).utf16(), size_t(name.size())), name);
    return name;
}
