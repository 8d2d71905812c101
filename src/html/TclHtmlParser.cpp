#include "html/TclHtmlParser.h"

#include "html/HtmlText.h"

#include <array>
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

// Characters collected from a text (a tag source, a text run, an attribute value): a run of
// that text while they stand together in it, copied into a buffer once a skipped character
// breaks the run.
class Collected {
public:
    explicit Collected(std::u16string& buffer) : buffer_(buffer) { buffer_.clear(); }

    inline void Append(const char16_t* text, qsizetype at, qsizetype count = 1)
    {
        if (Q_LIKELY(!buffered_ && start_ + length_ == at && length_ != 0)) {
            length_ += count;
        } else if (buffered_) {
            buffer_.append(text + at, size_t(count));
        } else if (length_ == 0) {
            start_ = at;
            length_ = count;
        } else if (start_ + length_ == at) {
            length_ += count;
        } else {
            buffer_.assign(text + start_, size_t(length_));
            buffer_.append(text + at, size_t(count));
            buffered_ = true;
        }
    }
    QStringView View(const char16_t* text) const
    {
        return buffered_ ? QStringView(buffer_.data(), qsizetype(buffer_.size())) : QStringView(text + start_, length_);
    }
    qsizetype Size() const { return buffered_ ? qsizetype(buffer_.size()) : length_; }
    bool IsEmpty() const { return Size() == 0; }
    void Clear()
    {
        length_ = 0;
        buffered_ = false;
        buffer_.clear();
    }

private:
    std::u16string& buffer_;
    qsizetype start_ = 0;
    qsizetype length_ = 0;
    bool buffered_ = false;
};

// The characters that can change the scanner's state: "<", ">", "/" and every character of a
// lexem (in both letter cases, since the checker sees lowercased characters).
class MarkupCharacters {
public:
    explicit MarkupCharacters(const TclTagLexemChecker& checker)
    {
        ascii_.fill(false);
        ascii_[u'<'] = ascii_[u'>'] = ascii_[u'/'] = true;
        const QString lexemCharacters = checker.AllLexemCharacters();
        for (const QChar ch : lexemCharacters) {
            const char16_t c = ch.unicode();
            if (c >= 128) {
                nonAscii_ = true;
                continue;
            }
            ascii_[c] = true;
            if (c >= u'a' && c <= u'z')
                ascii_[c - 32] = true;
        }
        // With an empty lexem every character completes it.
        if (checker.HasEmptyLexem()) {
            ascii_.fill(true);
            nonAscii_ = true;
        }
    }
    bool Contains(char16_t c) const { return c < 128 ? ascii_[c] : nonAscii_; }

private:
    std::array<bool, 128> ascii_;
    bool nonAscii_ = false;
};

qint32 Position(qsizetype value)
{
    return qint32(value);
}

// The kind of element a name asks for; only the name itself counts.
template <class Kind>
TclHtmlTag* New(HtmlArena& arena, const QString& name, QStringView source, TclHtmlTag* owner, TclHtmlParser* parser)
{
    return new (arena.Allocate(sizeof(Kind), alignof(Kind))) Kind(name, source, owner, parser);
}

TclHtmlTag* NewTagOfKind(HtmlArena& arena, const QString& name, QStringView source, TclHtmlTag* owner,
                         TclHtmlParser* parser)
{
    switch (name.size()) {
    case 1:
        if (SameText(name, u"a"))
            return New<TclHtmlLink>(arena, name, source, owner, parser);
        break;
    case 2:
        if (SameText(name, u"tr"))
            return New<TclHtmlTableRow>(arena, name, source, owner, parser);
        if (SameText(name, u"td") || SameText(name, u"th"))
            return New<TclHtmlTableCell>(arena, name, source, owner, parser);
        break;
    case 3:
        if (SameText(name, u"img"))
            return New<TclHtmlImage>(arena, name, source, owner, parser);
        break;
    case 4:
        if (SameText(name, u"form"))
            return New<TclHtmlForm>(arena, name, source, owner, parser);
        if (SameText(name, u"meta"))
            return New<TclHtmlMetaTag>(arena, name, source, owner, parser);
        break;
    case 5:
        if (SameText(name, u"frame"))
            return New<TclHtmlFrame>(arena, name, source, owner, parser);
        if (SameText(name, u"table"))
            return New<TclHtmlTable>(arena, name, source, owner, parser);
        break;
    case 6:
        if (SameText(name, u"iframe"))
            return New<TclHtmlFrame>(arena, name, source, owner, parser);
        break;
    default:
        break;
    }
    return New<TclHtmlTag>(arena, name, source, owner, parser);
}

} // namespace

TclHtmlParser::TclHtmlParser(QObject* AOwner) : QObject(AOwner)
{
    // InitNonClosingTags is virtual; a subclass's version can only run once construction is
    // over, so the list is filled at the start of the first parse.
}

TclHtmlParser::~TclHtmlParser()
{
    // The tags live in the parse's memory, which goes before the tag list would.
    TclHtmlParser::Clear();
}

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
    FLastSharedName = nullptr;
    FArena.Release();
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
    std::u16string textBuffer;
    std::u16string sourceBuffer;
    Collected text(textBuffer);
    Collected source(sourceBuffer);
    bool inTag = false;
    bool closing = false;
    bool inComment = false;
    qsizetype tagStart = 0;
    TclHtmlTagStack stack;
    FOpenElements = &stack;
    FFormScopes.clear();
    struct Forget {
        TclHtmlParser* parser;
        ~Forget() { parser->FOpenElements = nullptr; }
    } forget{this};
    TclTagLexemChecker checker;
    InitLexemChecker(checker);

    const MarkupCharacters markup(checker);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = html[i];
        if (!markup.Contains(c)) {
            // A run of characters that neither a lexem nor the scanner reacts to is taken in one
            // step, with the effect each of them would have had on its own.
            qsizetype end = i + 1;
            while (end < n && !markup.Contains(html[end]))
                ++end;
            checker.ResetProgress();
            if (!inComment) {
                if (inTag)
                    source.Append(html, i, end - i);
                else if (CanParseText())
                    text.Append(html, i, end - i);
            }
            i = end - 1;
            continue;
        }
        switch (checker.CheckLexems(QChar(AsciiLower(c)))) {
        case clEnterTag:
            if (!inComment) {
                source.Append(html, i);
                inComment = true;
                ParseTag(source.View(html), stack.Top(), i, tagStart + 2);
                inTag = false;
                closing = false;
            }
            break;
        case clLeaveTag:
            inComment = false;
            if (FIncludeClosingTags) {
                TclHtmlTag* top = stack.Top();
                const qsizetype endLength = checker.EndLexemLength(checker.CheckedLexem());
                TclHtmlTag* record = CreateTag(SharedName(source.View(html)), QStringView(),
                                               top ? top->Owner() : nullptr, Position(i - endLength + 2));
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
                source.Append(html, i);
            continue;
        case u'<':
            if (!inTag) {
                source.Clear();
                tagStart = i;
                inTag = true;
                if (CanParseText() && !text.IsEmpty()) {
                    CreateTextTag(text.View(html), stack.Top(), Position(i - text.Size() + 1));
                    text.Clear();
                }
            }
            continue;
        case u'>':
            if (inTag) {
                EndOfTag(i, closing, source.View(html), tagStart, stack);
                inTag = false;
                closing = false;
                source.Clear();
                tagStart = i;
            }
            continue;
        default:
            break;
        }
        if (inTag)
            source.Append(html, i);
        else if (CanParseText())
            text.Append(html, i);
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
                FFormScopes.pop_back();
                if (!FTableStack->IsEmpty() && SameText(source, u"table"))
                    FTableStack->Pop();
            }
        }
        if (SameText(source, u"a"))
            FCurrentLink = nullptr;
        if (FIncludeClosingTags) {
            TclHtmlTag* record = CreateTag(SharedName(source), QStringView(), owner, Position(i - source.size() - 1));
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
        TclHtmlForm* form = tag->AsForm();
        FFormScopes.push_back(form ? form : FFormScopes.empty() ? nullptr : FFormScopes.back());
    }
}

TclHtmlTag* TclHtmlParser::CreateTextTag(QStringView AText, TclHtmlTag* AOwner, qint32 APos)
{
    TclHtmlTag* tag = New<TclHtmlTag>(FArena, QString(), AText, AOwner, this);
    tag->FInParserMemory = true;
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

TclHtmlTag* TclHtmlParser::CreateTag(const QString& AName, QStringView ASource, TclHtmlTag* AOwner, qint32 APos)
{
    TclHtmlTag* tag = NewTagOfKind(FArena, AName, ASource, AOwner, this);
    tag->FInParserMemory = true;
    try {
        AddTag(tag);
    } catch (...) {
        tag->~TclHtmlTag();
        throw;
    }
    tag->FInnerTextPos = APos;
    return tag;
}

void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, QStringView AText, qint32 APos)
{
    if (AText.isEmpty() || SameText(ATag->Name(), u"!DOCTYPE"))
        return;
    // Name is always a run of AText; Value may skip quote characters.
    qsizetype nameStart = 0;
    qsizetype nameLength = 0;
    Collected value(FAttributeValue);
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
        if (!hasValue) {
            value.Clear();
            hasValue = true;
            valueStart = at;
        }
        value.Append(p, at);
    };
    auto name = [&]() -> const QString& { return SharedName(AText.mid(nameStart, nameLength)); };
    auto emitValue = [&]() { CreateAttribute(ATag, name(), value.View(p), Position(APos + valueStart)); };
    auto emitBare = [&]() { CreateAttribute(ATag, name(), QStringView(), 0); };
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

QStringView TclHtmlParser::RemoveCrLfTab(QStringView ASource)
{
    const char16_t* in = ASource.utf16();
    const qsizetype n = ASource.size();
    qsizetype first = 0;
    while (first < n && in[first] != u'\r' && in[first] != u'\n' && in[first] != u'\t')
        ++first;
    if (first == n)
        return ASource;
    FWithoutCrLfTab.assign(in, size_t(first));
    for (qsizetype k = first + 1; k < n; ++k) {
        if (in[k] != u'\r' && in[k] != u'\n' && in[k] != u'\t')
            FWithoutCrLfTab.push_back(in[k]);
    }
    return QStringView(FWithoutCrLfTab.data(), qsizetype(FWithoutCrLfTab.size()));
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

TclHtmlAttribute* TclHtmlParser::CreateAttribute(TclHtmlTag* ATag, const QString& AName, QStringView AValue,
                                                 qint32 APos)
{
    auto* attribute = new (FArena.Allocate(sizeof(TclHtmlAttribute), alignof(TclHtmlAttribute)))
        TclHtmlAttribute(AName, AValue);
    attribute->FInParserMemory = true;
    attribute->FInnerTextPos = APos;
    try {
        ATag->AddAttribute(attribute);
    } catch (...) {
        attribute->~TclHtmlAttribute();
        throw;
    }
    DoParseAttribute(ATag, attribute);
    return attribute;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart)
{
    // The owner chain is the stack of open elements when the control was made. The parser's
    // own calls start at the top of that stack, whose innermost form is known; other starts walk.
    TclHtmlForm* form = nullptr;
    if (AStart && FOpenElements && AStart == FOpenElements->Top()) {
        form = FFormScopes.back();
    } else {
        for (TclHtmlTag* tag = AStart; tag && !form; tag = tag->Owner())
            form = tag->AsForm();
    }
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

const QString& TclHtmlParser::SharedName(QStringView AName)
{
    const std::u16string_view key(AName.utf16(), size_t(AName.size()));
    const auto found = FSharedNames.find(key);
    if (found != FSharedNames.end()) {
        FLastSharedName = &found->second;
        return found->second;
    }
    QString name = AName.toString();
    const std::u16string_view stored(QStringView(name).utf16(), size_t(name.size()));
    FLastSharedName = &FSharedNames.emplace(stored, std::move(name)).first->second;
    return *FLastSharedName;
}

const QString& TclHtmlParser::SharedName(const QString& AName)
{
    if (&AName == FLastSharedName)
        return AName;
    return SharedName(QStringView(AName));
}

QStringView TclHtmlParser::Keep(QStringView AText)
{
    const char16_t* page = QStringView(FHTML).utf16();
    if (AText.isEmpty() || (AText.utf16() >= page && AText.utf16() + AText.size() <= page + FHTML.size()))
        return AText;
    return FArena.Copy(AText);
}
