/*
 * Turns the text of an HTML page into one list of tag and text objects in page order, each with an
 * owner and, where it has them, attributes. A parse clears the previous page, stores the new text
 * and makes one forward scan, which cuts out tag sources and text runs, tracks the open elements
 * on a stack and raises events as objects appear. Objects live in an arena and refer either to the
 * stored page text or to copies in that arena, so both must outlast them. Title, author,
 * description and keywords are read from the finished lists after the scan.
 */
#include "html/TclHtmlParser.h"

#include "html/HtmlCharacterSet.h"
#include "html/HtmlText.h"
#include "util/AsciiText.h"

#include <QStringDecoder>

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
    // The buffer is borrowed and emptied here, so two collections in use at the same time need
    // different buffers.
    explicit Collected(std::u16string& buffer) : buffer_(buffer) { buffer_.clear(); }

    void Append(const char16_t* text, qsizetype at, qsizetype count = 1)
    {
        // While nothing is collected, start_ may hold any position: an empty run is extended
        // from wherever it starts.
        if (Q_LIKELY(!buffered_ && (start_ + length_ == at || length_ == 0))) {
            // For an empty run this moves the start to the new position; for a run being extended
            // it changes nothing. With start 10 and length 3, position 13 gives 13 - 3 = 10 again.
            start_ = at - length_;
            length_ += count;
        } else {
            AppendToBuffer(text, at, count);
        }
    }
    // The text must be the one passed to Append. A buffered view points into the shared buffer, so
    // it holds only until the collection is next changed.
    QStringView View(const char16_t* text) const
    {
        return buffered_ ? QStringView(buffer_.data(), qsizetype(buffer_.size())) : QStringView(text + start_, length_);
    }
    qsizetype Size() const { return buffered_ ? qsizetype(buffer_.size()) : length_; }
    bool IsEmpty() const { return Size() == 0; }
    // Takes back the last character; there must be one.
    void DropLast()
    {
        if (buffered_)
            buffer_.pop_back();
        else
            --length_;
    }
    // The start may stay as it is, because an empty run takes its start from the next Append.
    void Clear()
    {
        length_ = 0;
        if (buffered_) {
            buffered_ = false;
            buffer_.clear();
        }
    }

private:
    // Reached at a gap and for every later Append until Clear. In "<a<b>" the second "<" is
    // skipped, so "a" at 1 is copied first and "b" at 3 is added, giving "ab".
    Q_NEVER_INLINE void AppendToBuffer(const char16_t* text, qsizetype at, qsizetype count)
    {
        if (!buffered_) {
            buffer_.assign(text + start_, size_t(length_));
            buffered_ = true;
        }
        buffer_.append(text + at, size_t(count));
    }

    std::u16string& buffer_;
    qsizetype start_ = 0;
    qsizetype length_ = 0;
    bool buffered_ = false;
};

// The characters that can move a lexem on or complete it (in both letter cases, since the
// checker sees lowercased characters). Any other character resets every lexem's progress.
HtmlCharacterSet LexemCharacters(const TclTagLexemChecker& checker)
{
    HtmlCharacterSet lexem;
    // With an empty lexem every character completes it.
    if (checker.HasEmptyLexem()) {
        // With every character in the set the scanner finds no runs to skip, so each character
        // reaches the checker.
        for (char16_t c = 0; c < 128; ++c)
            lexem.Add(c);
        lexem.AddNonAscii();
        return lexem;
    }
    const QString lexemCharacters = checker.AllLexemCharacters();
    for (const QChar ch : lexemCharacters) {
        const char16_t c = ch.unicode();
        lexem.Add(c);
        if (c >= u'a' && c <= u'z')
            lexem.Add(char16_t(c - 32));
    }
    return lexem;
}

// The characters that can change the scanner's state: the lexems' characters, "<" and ">".
HtmlCharacterSet MarkupCharacters(const HtmlCharacterSet& lexemCharacters)
{
    HtmlCharacterSet markup = lexemCharacters;
    markup.Add(u'<');
    markup.Add(u'>');
    return markup;
}

// Positions are kept in 32 bits, so the value must fit in a qint32.
qint32 Position(qsizetype value)
{
    return qint32(value);
}

// The kind of element a name asks for; only the name itself counts.
template <class Kind>
TclHtmlTag* New(HtmlArena& arena, const QString& name, QStringView source, TclHtmlTag* owner, TclHtmlParser* parser)
{
    // The object is placed in arena memory and must not be released with delete; CreateTextTag and
    // CreateTag set FInParserMemory to mark this.
    return new (arena.Allocate(sizeof(Kind), alignof(Kind))) Kind(name, source, owner, parser);
}

// Whether name is the same text as lower, which is written in lowercase.
bool IsName(const QString& name, std::u16string_view lower)
{
    if (size_t(name.size()) != lower.size())
        return false;
    const QChar* text = name.constData();
    for (size_t k = 0; k < lower.size(); ++k) {
        // Only the name is folded to lowercase, so a lower that holds a capital letter would match
        // nothing.
        if (AsciiLower(text[k].unicode()) != lower[k])
            return false;
    }
    return true;
}

// Branching on the length first leaves at most three comparisons for a name. "tbody" is compared
// with "frame" and "table" and then becomes a plain TclHtmlTag. A new kind has to go under the
// case for its own length.
TclHtmlTag* NewTagOfKind(HtmlArena& arena, const QString& name, QStringView source, TclHtmlTag* owner,
                         TclHtmlParser* parser)
{
    switch (name.size()) {
    case 1:
        if (IsName(name, u"a"))
            return New<TclHtmlLink>(arena, name, source, owner, parser);
        break;
    case 2:
        if (IsName(name, u"tr"))
            return New<TclHtmlTableRow>(arena, name, source, owner, parser);
        if (IsName(name, u"td") || IsName(name, u"th"))
            return New<TclHtmlTableCell>(arena, name, source, owner, parser);
        break;
    case 3:
        if (IsName(name, u"img"))
            return New<TclHtmlImage>(arena, name, source, owner, parser);
        break;
    case 4:
        if (IsName(name, u"form"))
            return New<TclHtmlForm>(arena, name, source, owner, parser);
        if (IsName(name, u"meta"))
            return New<TclHtmlMetaTag>(arena, name, source, owner, parser);
        break;
    case 5:
        if (IsName(name, u"frame"))
            return New<TclHtmlFrame>(arena, name, source, owner, parser);
        if (IsName(name, u"table"))
            return New<TclHtmlTable>(arena, name, source, owner, parser);
        break;
    case 6:
        if (IsName(name, u"iframe"))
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

// Tag pointers taken from the previous page are invalid afterwards. The lists are emptied before
// the arena is reset because their objects live in it. FHTML is left alone, since ParseUtf8 may
// reuse its memory.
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
    // The names of one page are mostly those of the next; only a table grown past what pages
    // use is started again.
    if (FSharedNames.size() > kKeptSharedNames) {
        FSharedNames.clear();
        // These entries point at strings inside FSharedNames and would dangle once it is emptied.
        FRecentNames.fill(nullptr);
    }
    FLastSharedName = nullptr;
    FArena.Reset();
}

// Every line, the last one included, gets a line break of two characters, and positions count
// them: the lines "ab" and "cd" are parsed as a text of 8 characters.
void TclHtmlParser::Parse(const QStringList& AHtml)
{
    QString text;
    for (const QString& line : AHtml)
        text += line + QStringLiteral("\r\n");
    Parse(text);
}

void TclHtmlParser::Parse(const QString& AHtml)
{
    // Tags of the previous page may refer to FHTML directly, so they go before the text is
    // replaced.
    Clear();
    FHTML = AHtml;
    ParseHTML();
}

void TclHtmlParser::ParseUtf8(QByteArrayView AHtml)
{
    Clear();
    // Decoded into the memory of the last page's text when nothing else shares it. UTF-16 never
    // needs more code units than UTF-8 has bytes.
    if (AHtml.isEmpty()) {
        FHTML = QString();
        return;
    }
    // Writing into a shared string would first copy its old contents, and growing a small one
    // could do the same. Starting from an empty string avoids both.
    if (!FHTML.isDetached() || FHTML.capacity() < AHtml.size()) {
        FHTML = QString();
        FHTML.reserve(AHtml.size());
    }
    // The decoder writes through a raw pointer, so room for the largest possible result must exist
    // beforehand. The truncation below cuts it to what was written: a two-byte "é" leaves one of
    // its two units.
    FHTML.resize(AHtml.size());
    // As QString::fromUtf8: an invalid or cut sequence becomes U+FFFD, a byte-order mark at the
    // start is dropped.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(FHTML.data(), AHtml);
    FHTML.truncate(end - FHTML.constData());
    ParseHTML();
}

// An empty page ends here without events, and the document information stays as Clear left it.
void TclHtmlParser::ParseHTML()
{
    if (FHTML.isEmpty())
        return;
    // Filled once per parser, so later parses reuse the list. Next to it a filter is built: for
    // each first letter, a bit mask of the name lengths that occur. "br" sets bit 2 for "b";
    // "img", "input" and "iframe" set bits 3, 5 and 6 for "i".
    if (!FNonClosingTagsReady) {
        InitNonClosingTags(FNonClosingTags);
        for (const QString& name : std::as_const(FNonClosingTags)) {
            const char16_t first = name.isEmpty() ? 0 : AsciiLower(name.front().unicode());
            // A length of 64 or more has no bit in the mask and a non-ASCII letter has no slot.
            // One such entry switches the filter off, so that IsNonClosingTag compares with the
            // whole list.
            if (name.size() >= 64 || first >= 128)
                FNonClosingUnusual = true;
            else
                FNonClosingSizes[first] |= quint64(1) << name.size();
        }
        FNonClosingTagsReady = true;
    }
    {
        ParseScope scope(FTableStack);
        // A link left open at the end of the last page pointed into memory that Clear has given
        // back.
        FCurrentLink = nullptr;
        Scan();
    }
    // Needs the complete list, because the title text is the tag that follows the title tag.
    ExtractDocumentInfo();
}

// One pass with three flags: inTag from "<" to ">", closing for a tag that starts with "</", and
// inComment between the two parts of a lexem. A text run becomes a text tag only when the next "<"
// arrives. Stored positions count from 1, while i and tagStart count from 0, which explains the
// small constants added in the calls.
void TclHtmlParser::Scan()
{
    const char16_t* html = QStringView(FHTML).utf16();
    const qsizetype n = FHTML.size();
    Collected text(FTextBuffer);
    Collected source(FSourceBuffer);
    bool inTag = false;
    bool closing = false;
    bool inComment = false;
    qsizetype tagStart = 0;
    TclHtmlTagStack stack;
    // Lets AddFormControl compare its start with the top of this local stack. The guard below
    // clears the pointer on every way out, an exception from a handler included.
    FOpenElements = &stack;
    // Holds one entry per element on the stack, so both must be pushed and popped together.
    // Entries can be left over from a parse that ended in an exception.
    FFormScopes.clear();
    struct Forget {
        TclHtmlParser* parser;
        ~Forget() { parser->FOpenElements = nullptr; }
    } forget{this};
    TclTagLexemChecker checker;
    InitLexemChecker(checker);

    const HtmlCharacterSet lexem = LexemCharacters(checker);
    const HtmlCharacterSet markup = MarkupCharacters(lexem);
    // A "/" counts only right after a "<" (a closing tag) and right before a ">" (left out of
    // the source). Unless a lexem holds it, it is taken with the characters around it, and those
    // two cases are handled at the "<" and the ">".
    const bool slashInRuns = !markup.Contains(u'/');
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = html[i];
        if (!markup.Contains(c)) {
            // A run of characters that neither a lexem nor the scanner reacts to is taken in one
            // step, with the effect each of them would have had on its own.
            const qsizetype end = markup.FindFrom(html, i + 1, n);
            checker.ResetProgress();
            if (!inComment) {
                if (inTag)
                    source.Append(html, i, end - i);
                else if (CanParseText())
                    text.Append(html, i, end - i);
            }
            // The loop's own increment then moves on to end.
            i = end - 1;
            continue;
        }
        const TclCheckLexemResult checked =
            lexem.Contains(c) ? checker.CheckLexems(QChar(AsciiLower(c))) : (checker.ResetProgress(), clNone);
        switch (checked) {
        case clEnterTag:
            // For "<!--" the "<" has already opened a tag and "!-" is in the source. The last "-"
            // completes it to "!--", which becomes a tag of its own but is not pushed on the
            // stack.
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
                // The source still holds what the start lexem left there, since nothing is
                // collected inside a comment. The position is that of the end lexem's first
                // character: in "<!--x-->" the ">" is at 7, and 7 - 3 + 2 = 6.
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
        // Reached only when a lexem contains "/"; otherwise the run branch or the "<" case has
        // taken it. Outside a tag it is ordinary text.
        case u'/':
            if (!inTag)
                break;
            if (i > 0 && html[i - 1] == u'<')
                closing = true;
            else if (i < n - 1 && html[i + 1] != u'>')
                source.Append(html, i);
            continue;
        case u'<':
            // A "<" inside an open tag does not start a new one; it is just left out of the
            // source.
            if (!inTag) {
                source.Clear();
                tagStart = i;
                inTag = true;
                if (CanParseText() && !text.IsEmpty()) {
                    CreateTextTag(text.View(html), stack.Top(), Position(i - text.Size() + 1));
                    text.Clear();
                }
            }
            if (slashInRuns && i + 1 < n && html[i + 1] == u'/') {
                closing = true;
                // Stepping over the "/" hides it from the checker, so the progress a "<" may have
                // made in a lexem is undone here.
                checker.ResetProgress();
                ++i;
            }
            continue;
        case u'>':
            if (inTag) {
                // "<br/>" has collected "br/" and loses the slash. In "</>" the slash was skipped
                // at the "<", so the source is empty and there is nothing to take back.
                if (slashInRuns && html[i - 1] == u'/' && !(i >= 2 && html[i - 2] == u'<'))
                    source.DropLast();
                // The view passed here may point into the source buffer, so the source is cleared
                // only afterwards.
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
        // A lexem character that completed nothing, such as a single "-" or "!", is collected like
        // any other.
        if (inTag)
            source.Append(html, i);
        else if (CanParseText())
            text.Append(html, i);
    }
}

// Handles the ">" at i. A closing tag can close only the innermost open element: for "<b><i></b>"
// the top is "i", the names differ and both stay open. Closing tags are handled before
// CanParseTags is asked, so elements are still closed while new tags are not being parsed.
void TclHtmlParser::EndOfTag(qsizetype i, bool closing, QStringView source, qsizetype tagStart, TclHtmlTagStack& stack)
{
    if (closing) {
        // The name of a closing tag is its whole source as collected, a trailing space included.
        TclHtmlTag* owner = nullptr;
        if (TclHtmlTag* top = stack.Top()) {
            owner = top->Owner();
            if (SameAsciiText(top->Name(), source)) {
                stack.Pop();
                FFormScopes.pop_back();
                if (!FTableStack->IsEmpty() && SameAsciiText(source, u"table"))
                    FTableStack->Pop();
            }
        }
        // Ends the link even if another element is on top, as in "<a><b></a>", so that later tags
        // are not added to it.
        if (SameAsciiText(source, u"a"))
            FCurrentLink = nullptr;
        if (FIncludeClosingTags) {
            // The position is that of the "<": for "</b>" at the start of the page, 3 - 1 - 1 = 1.
            // The record is not pushed on the stack.
            TclHtmlTag* record = CreateTag(SharedName(source), QStringView(), owner, Position(i - source.size() - 1));
            record->FIsClosingTag = true;
        }
        return;
    }
    if (!CanParseTags())
        return;
    TclHtmlTag* top = stack.Top();
    // The page text is checked because Scan has already removed a final "/" from the source. Tags
    // taken here are complete at once and are not pushed, so they own nothing that follows.
    if (QStringView(FHTML)[i - 1] == u'/' || IsNonClosingTag(source)) {
        TclHtmlTag* tag = ParseTag(source, top, i, tagStart + 2);
        // A link written as "<a/>" has no content, so it must not go on collecting tags.
        if (tag && SameAsciiText(tag->Name(), u"a"))
            FCurrentLink = nullptr;
    } else if (TclHtmlTag* tag = ParseTag(source, top, i, tagStart + 2)) {
        // Pushed only after parsing, so that while the tag is processed the stack top is still its
        // owner.
        stack.Push(tag);
        TclHtmlForm* form = tag->AsForm();
        // A form is its own scope, and any other element inherits the one around it. "<form><p>"
        // gives two entries for the same form, while a "<p>" outside any form gets a null entry.
        FFormScopes.push_back(form ? form : FFormScopes.empty() ? nullptr : FFormScopes.back());
    }
}

// The tag is put into the lists, the open link and the current cell, and marked as text, before
// the first event, so a handler sees it in place.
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
        // AddToCurrentCell has just succeeded, so the table, its last row and that row's last cell
        // exist.
        TclHtmlTableRow* row = top->Rows().Last();
        DoParseTableCellTag(top, row, row->Cells().Last(), tag);
    }
    return tag;
}

// Splits the source into the name and the rest. Returns null for an empty source, as in "<>", so
// callers must check.
TclHtmlTag* TclHtmlParser::ParseTag(QStringView ASource, TclHtmlTag* AOwner, qsizetype AEndPos, qsizetype ANamePos)
{
    if (ASource.isEmpty())
        return nullptr;
    const qsizetype nameLength = TagNameLength(ASource);
    TclHtmlTag* tag =
        CreateTag(SharedName(ASource.left(nameLength)), RemoveCrLfTab(ASource), AOwner, Position(AEndPos + 2));
    if (FCurrentLink)
        FCurrentLink->Tags().Add(tag);
    // The rest comes from the source before line breaks and tabs were removed, so that attribute
    // positions still match the page. For "<a href=x>" at the start of the page it begins at 2 + 1
    // = 3.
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

// Reads the text as a small state machine. A name waits until the next characters show whether a
// value follows: "a = x" is one attribute with a value, "a b" is two without. The text's first
// character is at APos in the page.
void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, QStringView AText, qint32 APos)
{
    if (AText.isEmpty() || SameAsciiText(ATag->Name(), u"!DOCTYPE"))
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
    const qsizetype size = AText.size();
    auto appendToName = [&](qsizetype at) {
        if (hasName) {
            ++nameLength;
        } else {
            nameStart = at;
            nameLength = 1;
            hasName = true;
        }
    };
    auto appendToValue = [&](qsizetype at, qsizetype count) {
        // The collection still holds the previous value until the first character of a new one
        // arrives.
        if (!hasValue) {
            value.Clear();
            hasValue = true;
            valueStart = at;
        }
        value.Append(p, at, count);
    };
    // The end of the run of characters of kind Other that starts at k.
    auto otherRunEnd = [&](qsizetype k) {
        while (k < size && KindOf(p[k]) == HtmlCharKind::Other)
            ++k;
        return k;
    };
    auto name = [&]() -> const QString& { return SharedName(AText.mid(nameStart, nameLength)); };
    auto emitValue = [&]() { CreateAttribute(ATag, name(), value.View(p), Position(APos + valueStart)); };
    // An attribute without a value has no place in the page to point to, so it gets position 0.
    auto emitBare = [&]() { CreateAttribute(ATag, name(), QStringView(), 0); };
    // The name's start and length are not touched, only the flag that says a name is being
    // collected.
    auto reset = [&]() { hasName = afterEquals = hasValue = inQuotes = false; };
    static const HtmlCharacterSet doubleQuote{u'"'};
    static const HtmlCharacterSet apostrophe{u'\''};
    for (qsizetype k = 0; k < size; ++k) {
        if (inQuotes) {
            // Every character up to the closing quote belongs to the value, whatever its kind.
            const qsizetype close = (quoteChar == u'"' ? doubleQuote : apostrophe).FindFrom(p, k, size);
            if (close > k)
                appendToValue(k, close - k);
            k = close;
            // Without a closing quote the value runs to the end of the text and is emitted after
            // the loop.
            if (k == size)
                break;
        }
        const char16_t c = p[k];
        switch (KindOf(c)) {
        case HtmlCharKind::WhiteSpace:
            if (inQuotes)
                appendToValue(k, 1);
            else if (hasValue) {
                // White space ends a value, quoted or not. After a bare name it only sets
                // pendingSeparator, because an equals sign may still follow.
                emitValue();
                reset();
            } else if (hasName)
                pendingSeparator = true;
            break;
        case HtmlCharKind::EqualsSign:
            // Inside a value the sign is an ordinary character: "href=a?b=c" gives the value
            // "a?b=c".
            if (inQuotes || hasValue)
                appendToValue(k, 1);
            else {
                // The name is finished but its range is kept for emitValue. An equals sign without
                // a name before it is ignored.
                afterEquals = hasName;
                hasName = false;
                hasValue = false;
            }
            pendingSeparator = false;
            break;
        case HtmlCharKind::Quote:
            if (afterEquals && inQuotes) {
                if (c != quoteChar)
                    appendToValue(k, 1);
                else {
                    // For a="" nothing was collected, so the attribute is emitted here without a
                    // value. Otherwise hasValue stays set, and the value is emitted at the next
                    // white space, at the next name or at the end.
                    if (!hasValue)
                        emitBare();
                    inQuotes = false;
                    afterEquals = false;
                }
            } else if (afterEquals) {
                // A quote may also open in the middle of an unquoted value; a=x"y" yields "xy".
                quoteChar = c;
                inQuotes = true;
            } else {
                reset();
            }
            pendingSeparator = false;
            break;
        case HtmlCharKind::Other: {
            // The characters of kind Other that follow go where this one goes.
            const qsizetype runEnd = otherRunEnd(k + 1);
            if (pendingSeparator) {
                emitBare();
                reset();
                appendToName(k);
                // appendToName has counted the first character, so only the others are added: 1 +
                // 3 for "href".
                nameLength += runEnd - k - 1;
            } else if (afterEquals) {
                appendToValue(k, runEnd - k);
            } else if (hasValue) {
                // A name may follow a closing quote directly, as in a="x"b, where "b" starts the
                // next attribute.
                emitValue();
                reset();
                appendToName(k);
                nameLength += runEnd - k - 1;
            } else {
                appendToName(k);
                nameLength += runEnd - k - 1;
            }
            k = runEnd - 1;
            pendingSeparator = false;
            break;
        }
        }
    }
    if (hasValue)
        emitValue();
    else if (hasName)
        emitBare();
}

// The characters of these lexems decide which ones Scan must look at singly. Neither contains "/",
// so slashes are taken in runs.
void TclHtmlParser::InitLexemChecker(TclTagLexemChecker& AChecker)
{
    AChecker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
}

// Names listed here are not pushed as open elements, so they become nobody's owner. The list is
// read once, at the first parse.
void TclHtmlParser::InitNonClosingTags(QStringList& AList)
{
    AList << QStringLiteral("br") << QStringLiteral("input") << QStringLiteral("select") << QStringLiteral("textarea")
          << QStringLiteral("frame") << QStringLiteral("iframe") << QStringLiteral("img") << QStringLiteral("!doctype")
          << QStringLiteral("link");
}

// Handlers run in the middle of the scan, when the tags that follow do not exist yet. A handler
// must not start another parse on the same parser, since that clears the memory the running scan
// works with.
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
    // ParseTag makes no tag from an empty source, so there would be nothing to push.
    if (ASource.isEmpty())
        return true;
    const QStringView name = TrimControls(ASource.left(TagNameLength(ASource)));
    // Most names are told apart from every entry by their size and first letter.
    const char16_t first = name.isEmpty() ? 0 : AsciiLower(name.front().unicode());
    // The size and letter checks come first because they guard the shift and the array index. With
    // the default list "b" has length 1 but only bit 2 is set for its letter, so the list is not
    // searched; "br" passes and is compared.
    if (!FNonClosingUnusual && (name.size() >= 64 || first >= 128 || !(FNonClosingSizes[first] >> name.size() & 1)))
        return false;
    for (const QString& entry : FNonClosingTags) {
        if (entry.size() == name.size() && SameAsciiText(entry, name))
            return true;
    }
    return false;
}

// The characters are dropped, not replaced by spaces. The result is the input itself if it has
// none of them, otherwise a view of a buffer that the next call overwrites.
QStringView TclHtmlParser::RemoveCrLfTab(QStringView ASource)
{
    static const HtmlCharacterSet crLfTab{u'\r', u'\n', u'\t'};
    const char16_t* in = ASource.utf16();
    const qsizetype n = ASource.size();
    qsizetype next = crLfTab.FindFrom(in, 0, n);
    if (next == n)
        return ASource;
    FWithoutCrLfTab.clear();
    qsizetype from = 0;
    while (from < n) {
        FWithoutCrLfTab.append(in + from, size_t(next - from));
        from = next + 1;
        // After a removed last character from equals n, and after the final piece it is n + 1, so
        // the search must not start there.
        next = from < n ? crLfTab.FindFrom(in, from, n) : n;
    }
    return QStringView(FWithoutCrLfTab.data(), qsizetype(FWithoutCrLfTab.size()));
}

void TclHtmlParser::AddTag(TclHtmlTag* ATag)
{
    // The link is set before the new tag is added, while Last still returns its predecessor.
    if (TclHtmlTag* last = FTags.Last())
        last->FNextTag = ATag;
    FTags.Add(ATag);
}

// Uses the last cell of the last row of the innermost table, and fails if any of these is missing.
// A closed cell keeps receiving text until another cell is created.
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
    auto* attribute =
        new (FArena.Allocate(sizeof(TclHtmlAttribute), alignof(TclHtmlAttribute))) TclHtmlAttribute(AName, AValue);
    attribute->FInParserMemory = true;
    attribute->FInnerTextPos = APos;
    try {
        ATag->AddAttribute(attribute);
    } catch (...) {
        attribute->~TclHtmlAttribute();
        throw;
    }
    // Raised once the attribute belongs to the tag, so the handler can find it there.
    DoParseAttribute(ATag, attribute);
    return attribute;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart)
{
    // The owner chain is the stack of open elements when the control was made. The parser's
    // own calls start at the top of that stack, whose innermost form is known; other starts walk.
    TclHtmlForm* form = nullptr;
    // A non-null start equal to the top means the stack is not empty, so FFormScopes has a last
    // entry. Outside a parse FOpenElements is null and the owners are followed instead.
    if (AStart && FOpenElements && AStart == FOpenElements->Top()) {
        form = FFormScopes.back();
    } else {
        for (TclHtmlTag* tag = AStart; tag && !form; tag = tag->Owner())
            form = tag->AsForm();
    }
    // A control outside every form is not recorded and raises no event.
    if (!form)
        return;
    form->Controls().Add(AControl);
    DoParseFormControl(form, AControl);
}

void TclHtmlParser::ExtractDocumentInfo()
{
    if (const TclHtmlTag* title = FTags.TagByName(u"title")) {
        // Only the tag directly after the title tag is considered, and only if it is text.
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

// The result refers to a string stored in the name table and stays valid until Clear empties that
// table. Names are compared exactly, so "TD" and "td" are stored separately.
const QString& TclHtmlParser::SharedName(QStringView AName)
{
    // The names met last sit in a small table indexed by length and end characters; only a name
    // missing there is hashed.
    const qsizetype n = AName.size();
    const char16_t* text = AName.utf16();
    // For "td" the sum is 2 * 31 + 116 * 7 + 100 = 974, for "tr" 988. Two names may share a slot:
    // the comparison below tells them apart, and the one met later takes the slot over. An empty
    // name has no end characters to read.
    const size_t slot = n == 0 ? 0 : (size_t(n) * 31 + size_t(text[0]) * 7 + text[n - 1]) % FRecentNames.size();
    if (const QString* recent = FRecentNames[slot]; recent && recent->size() == n) {
        const char16_t* stored = QStringView(*recent).utf16();
        qsizetype k = 0;
        while (k < n && stored[k] == text[k])
            ++k;
        if (k == n) {
            FLastSharedName = recent;
            return *recent;
        }
    }
    const std::u16string_view key(text, size_t(n));
    auto found = FSharedNames.find(key);
    if (found == FSharedNames.end()) {
        QString name = AName.toString();
        // The key must view the stored string, since the caller's text may be gone later. Moving a
        // QString leaves its characters where they are, so the view survives the move into the
        // table.
        const std::u16string_view stored(QStringView(name).utf16(), size_t(name.size()));
        found = FSharedNames.emplace(stored, std::move(name)).first;
    }
    FLastSharedName = &found->second;
    FRecentNames[slot] = FLastSharedName;
    return *FLastSharedName;
}

const QString& TclHtmlParser::SharedName(const QString& AName)
{
    // Comparing addresses recognizes the string the last lookup returned and saves a second
    // lookup.
    if (&AName == FLastSharedName)
        return AName;
    return SharedName(QStringView(AName));
}

// Text inside the page needs no copy, because FHTML stays unchanged as long as the tags exist.
// Anything else, such as a view of one of the collecting buffers, is copied into the arena before
// that buffer is reused.
QStringView TclHtmlParser::Keep(QStringView AText)
{
    const char16_t* page = QStringView(FHTML).utf16();
    if (AText.isEmpty() || (AText.utf16() >= page && AText.utf16() + AText.size() <= page + FHTML.size()))
        return AText;
    return FArena.Copy(AText);
}
