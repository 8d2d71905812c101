// The HTML parser's view of a page, and the reading of one result page, as JSON Lines; for
// support and for checking the parser against other readings of the same rules.
#include "QfCommand.h"

#include "html/TclHtmlParser.h"
#include "search/ResultPage.h"
#include "settings/UnitGlobalVars.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Appends one code point as one to four UTF-8 bytes: the first carries the length and the top
// bits, each later one six bits. U+4E2D gives E4 B8 AD. The value is not checked, so callers must
// keep lone surrogates out.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A UTF-16 unit has at most four hex digits, so the escape takes six characters and a terminator,
// which fits the eight bytes. A larger value would be cut short.
void AppendEscape(std::string& out, unsigned unit)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

// A JSON string of the text's code units; a lone surrogate is written as an escape.
void AppendJsonString(std::string& out, QStringView text)
{
    out += '"';
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // The continue statements go on with the for loop, so a character escaped here never
        // reaches the checks after the switch.
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            AppendEscape(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // The pair becomes one code point, and the extra step skips its low half. D83D DE00 is
            // U+1F600, written as F0 9F 98 80. The test of i + 1 against n keeps a high surrogate
            // at the end from reading past the text.
            AppendUtf8(out, QChar::surrogateToUcs4(c, p[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            AppendEscape(out, c);
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
}

// Collects JSON text in memory and writes it out in large pieces. Commas depend on one flag,
// first_, which says whether the next key is the first in its object. One flag is enough for
// nested objects, because a parent that has just had a child closed already holds a key. Nothing
// checks that calls balance: each Key needs one value after it, and each Open a Close.
class JsonLineWriter {
public:
    // Lines still held in memory go out here, so a command may simply return.
    ~JsonLineWriter() { Flush(); }
    // The key is written without escaping, so it must be plain text with no quotes or backslashes.
    JsonLineWriter& Key(const char* key)
    {
        out_ += first_ ? "" : ",";
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
        return *this;
    }
    JsonLineWriter& Open()
    {
        out_ += '{';
        first_ = true;
        return *this;
    }
    JsonLineWriter& Close()
    {
        out_ += '}';
        // The object just closed was a value in its parent, so the parent's next key needs a
        // comma.
        first_ = false;
        return *this;
    }
    JsonLineWriter& Text(QStringView text)
    {
        AppendJsonString(out_, text);
        return *this;
    }
    JsonLineWriter& Number(long long value)
    {
        out_ += std::to_string(value);
        return *this;
    }
    JsonLineWriter& Bool(bool value)
    {
        out_ += value ? "true" : "false";
        return *this;
    }
    // The text goes in as it is and must already be valid JSON, such as an array from
    // TagIndex::List.
    JsonLineWriter& Raw(const std::string& text)
    {
        out_ += text;
        return *this;
    }
    void EndLine()
    {
        out_ += '\n';
        first_ = true;
        // Past 1 MiB (1 << 20 bytes) the buffer is written out. The test runs only after a
        // newline, so these pieces end with a whole line.
        if (out_.size() > (1 << 20))
            Flush();
    }
    void Flush()
    {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        std::fflush(stdout);
        // Emptied after writing, so that a later flush, the destructor's included, does not repeat
        // the lines.
        out_.clear();
    }

private:
    std::string out_;
    bool first_ = true;
};

// Reads the whole file into text. When the file cannot be opened it returns false and leaves text
// as it was.
bool ReadUtf8File(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Decoded as it is: a byte-order mark stays in the text as U+FEFF.
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    text = decoder(bytes);
    return true;
}

// The parser, recording every event with its object arguments.
class RecordingParser : public TclHtmlParser {
public:
    // Holds bare addresses, since a tag's number is looked up only after parsing. The event owns
    // none of the objects, and name must point to a string that lives on, as the literals used
    // below do.
    struct Event {
        const char* name;
        std::vector<const void*> objects;
        int attributeIndex = -1; // ParseAttribute: the attribute's index within its tag
    };
    std::vector<Event> events;

    // Must be called before Parse; without it events stays empty. The handlers capture this, so
    // the parser must not be copied or moved afterwards.
    void Record()
    {
        OnParseTag = [this](TclHtmlParser*, TclHtmlTag* t) { events.push_back({"ParseTag", {t}}); };
        OnParseAttribute = [this](TclHtmlParser*, TclHtmlTag* t, TclHtmlAttribute*) {
            // Takes the attribute being reported to be the last one in the tag's list so far.
            events.push_back({"ParseAttribute", {t}, t->AttributeCount() - 1});
        };
        OnParseForm = [this](TclHtmlParser*, TclHtmlForm* f) { events.push_back({"ParseForm", {f}}); };
        OnParseLink = [this](TclHtmlParser*, TclHtmlLink* l) { events.push_back({"ParseLink", {l}}); };
        OnParseFrame = [this](TclHtmlParser*, TclHtmlFrame* f) { events.push_back({"ParseFrame", {f}}); };
        OnParseImage = [this](TclHtmlParser*, TclHtmlImage* i) { events.push_back({"ParseImage", {i}}); };
        OnParseFormControl = [this](TclHtmlParser*, TclHtmlForm* f, TclHtmlTag* c) {
            events.push_back({"ParseFormControl", {f, c}});
        };
        OnParseTable = [this](TclHtmlParser*, TclHtmlTable* t) { events.push_back({"ParseTable", {t}}); };
        OnParseTableRow = [this](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r) {
            events.push_back({"ParseTableRow", {t, r}});
        };
        OnParseTableCell = [this](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c) {
            events.push_back({"ParseTableCell", {t, r, c}});
        };
        // Objects go in from the outermost to the innermost: table, row, cell, then the tag.
        OnParseTableCellTag = [this](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c,
                                     TclHtmlTag* g) {
            events.push_back({"ParseTableCellTag", {t, r, c, g}});
        };
        OnParseMetaTag = [this](TclHtmlParser*, TclHtmlMetaTag* m) { events.push_back({"ParseMetaTag", {m}}); };
    }
};

// Turns a tag's address into its place in the list given, counted from 0. HtmlDump builds it from
// the parser's whole tag list and numbers the tag lines in the same order, so a number anywhere in
// the output names the line with that "tag" value.
class TagIndex {
public:
    explicit TagIndex(const TclHtmlTagList& tags)
    {
        int i = 0;
        // The key is the address of the TclHtmlTag part, while events keep addresses of derived
        // objects. The two agree only as long as that base lies at the start of each derived
        // class.
        for (const TclHtmlTag* tag : tags)
            index_[tag] = i++;
    }
    // Gives -1 for an address that is not in the list, null included, so a missing owner or next
    // tag shows as -1.
    long long Of(const void* tag) const
    {
        const auto found = index_.find(tag);
        return found == index_.end() ? -1 : found->second;
    }
    std::string List(const TclHtmlTagList& list) const
    {
        std::string out = "[";
        for (const TclHtmlTag* tag : list) {
            // More than the opening bracket means a number is already there, so a comma comes
            // first: [3,7], and [] for an empty list.
            if (out.size() > 1)
                out += ',';
            out += std::to_string(Of(tag));
        }
        return out + "]";
    }

private:
    std::unordered_map<const void*, int> index_;
};

// The span and size keys that rows and cells share.
void WriteTablePartKeys(JsonLineWriter& w, const TclHtmlTablePart& part)
{
    w.Key("colSpan").Number(part.ColSpan()).Key("rowSpan").Number(part.RowSpan());
    w.Key("width").Number(part.Width()).Key("height").Number(part.Height());
}

// Finds the tag's real class by trying the casts in turn; the first match wins, so a class derived
// from another listed here would have to be tried before it. It writes keys only and relies on
// WriteTag to open and close the object.
void WriteKindKeys(JsonLineWriter& w, TclHtmlTag* tag, const TagIndex& index)
{
    if (auto* form = dynamic_cast<TclHtmlForm*>(tag)) {
        w.Key("class").Text(u"Form").Key("controls").Raw(index.List(form->Controls()));
    } else if (auto* link = dynamic_cast<TclHtmlLink*>(tag)) {
        w.Key("class").Text(u"Link").Key("tags").Raw(index.List(link->Tags())).Key("linkText").Text(link->LinkText());
    } else if (dynamic_cast<TclHtmlFrame*>(tag)) {
        w.Key("class").Text(u"Frame");
    } else if (auto* image = dynamic_cast<TclHtmlImage*>(tag)) {
        w.Key("class").Text(u"Image").Key("width").Number(image->Width()).Key("height").Number(image->Height());
    } else if (auto* table = dynamic_cast<TclHtmlTable*>(tag)) {
        w.Key("class").Text(u"Table").Key("rows").Raw(index.List(table->Rows()));
        w.Key("border").Number(table->Border()).Key("cellSpacing").Number(table->CellSpacing());
        w.Key("cellPadding").Number(table->CellPadding()).Key("width").Number(table->Width());
        w.Key("height").Number(table->Height());
    } else if (auto* row = dynamic_cast<TclHtmlTableRow*>(tag)) {
        w.Key("class").Text(u"TableRow").Key("cells").Raw(index.List(row->Cells()));
        WriteTablePartKeys(w, *row);
    } else if (auto* cell = dynamic_cast<TclHtmlTableCell*>(tag)) {
        w.Key("class").Text(u"TableCell").Key("tags").Raw(index.List(cell->Tags()));
        WriteTablePartKeys(w, *cell);
    } else if (dynamic_cast<TclHtmlMetaTag*>(tag)) {
        w.Key("class").Text(u"MetaTag");
    } else {
        w.Key("class").Text(u"Tag");
    }
}

void WriteTag(JsonLineWriter& w, int i, TclHtmlTag* tag, const TagIndex& index)
{
    w.Open().Key("tag").Number(i);
    WriteKindKeys(w, tag, index);
    w.Key("name").Text(tag->Name()).Key("source").Text(tag->TagSource()).Key("text").Text(tag->Text());
    w.Key("isText").Bool(tag->IsText()).Key("closing").Bool(tag->IsClosingTag()).Key("pos").Number(tag->InnerTextPos());
    w.Key("owner").Number(index.Of(tag->Owner())).Key("next").Number(index.Of(tag->NextTag()));
    // The writer makes no arrays, so this one is built by hand as triples of name, value and
    // position, for example [["href","a.htm",12]].
    std::string attrs = "[";
    for (int k = 0; k < tag->AttributeCount(); ++k) {
        const TclHtmlAttribute* attribute = tag->Attributes(k);
        if (k > 0)
            attrs += ',';
        attrs += '[';
        AppendJsonString(attrs, attribute->Name());
        attrs += ',';
        AppendJsonString(attrs, attribute->Value());
        // A character plus a std::string is joined as text here, not added as a number.
        attrs += ',' + std::to_string(attribute->InnerTextPos()) + ']';
    }
    w.Key("attrs").Raw(attrs + "]").Close().EndLine();
}

// Parses one file and writes, in this order, the events if asked for, a line for each tag, the
// lists by kind and the document's own texts. Arguments are checked before the file is read, so a
// wrong call gives only an error.
int HtmlDump(const QfInvocation& call)
{
    const QStringList& args = call.args;
    const QString method = call.Value(QStringLiteral("method"));
    const bool closing = call.IsSet(QStringLiteral("closing"));
    const bool events = call.IsSet(QStringLiteral("events"));
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: qftool htmldump FILE [--method all|tags|text] [--closing] [--events]"));
    RecordingParser parser;
    if (method == QLatin1String("all"))
        parser.SetParseMethod(pmAll);
    else if (method == QLatin1String("text"))
        parser.SetParseMethod(pmTextOnly);
    else if (!method.isEmpty() && method != QLatin1String("tags"))
        return Fail(QStringLiteral("unknown parse method '%1' (all, tags or text)").arg(method));
    // The parse method, this setting and the event handlers must all be in place before Parse
    // runs.
    parser.SetIncludeClosingTags(closing);
    if (events)
        parser.Record();
    QString html;
    if (!ReadUtf8File(args.first(), html))
        return Fail(QStringLiteral("cannot read %1").arg(args.first()));
    parser.Parse(html);

    // Built only now, when the tag list is complete; an address recorded during parsing had no
    // final number then.
    const TagIndex index(parser.Tags());
    JsonLineWriter w;
    for (const RecordingParser::Event& event : parser.events) {
        std::string list = "[";
        for (const void* object : event.objects) {
            if (list.size() > 1)
                list += ',';
            list += std::to_string(index.Of(object));
        }
        // Only attribute events carry an index of 0 or more. The third attribute of tag 5 gives
        // the arguments [5,2].
        if (event.attributeIndex >= 0) {
            list += ',';
            list += std::to_string(event.attributeIndex);
        }
        w.Open().Key("event").Text(QString::fromLatin1(event.name)).Key("args").Raw(list + "]").Close().EndLine();
    }
    int i = 0;
    for (TclHtmlTag* tag : parser.Tags())
        WriteTag(w, i++, tag, index);
    // The second Open starts an object as the value of "lists", and so two Close calls are needed
    // before the line ends.
    w.Open().Key("lists").Open();
    w.Key("forms").Raw(index.List(parser.Forms())).Key("links").Raw(index.List(parser.Links()));
    w.Key("images").Raw(index.List(parser.Images())).Key("frames").Raw(index.List(parser.Frames()));
    w.Key("tables").Raw(index.List(parser.Tables())).Key("metaTags").Raw(index.List(parser.MetaTags()));
    w.Close().Close().EndLine();
    w.Open().Key("doc").Open().Key("title").Text(parser.Title()).Key("author").Text(parser.Author());
    w.Key("description").Text(parser.Description()).Key("keywords").Text(parser.Keywords());
    w.Close().Close().EndLine();
    return 0;
}

// Runs the result page reader over a saved page. The address is required but not fetched here: it
// is passed to the reader along with the text and the keywords.
int Scrape(const QfInvocation& call)
{
    const QStringList& args = call.args;
    const QString url = call.Value(QStringLiteral("url"));
    const QString keyWords = call.Value(QStringLiteral("keywords"));
    if (args.size() != 1 || url.isEmpty())
        return Fail(QStringLiteral("usage: qftool scrape FILE --url URL [--keywords TEXT]"));
    QString html;
    if (!ReadUtf8File(args.first(), html))
        return Fail(QStringLiteral("cannot read %1").arg(args.first()));
    // The command owns the returned list, and the pointer deletes it on every way out.
    const std::unique_ptr<TSearchObjList> batch(ReadResultPage(html, url, keyWords));
    JsonLineWriter w;
    {
        // The braces end the life of records before the flush and well before batch is deleted,
        // since it refers to that list.
        TSearchObjList::Locked records(*batch);
        for (const TSearchObj* r : *records) {
            w.Open().Key("KeyWords").Text(r->KeyWords).Key("Caption").Text(r->Caption);
            w.Key("SearchUrl").Text(r->SearchUrl).Key("Referer").Text(r->Referer);
            w.Key("Size").Text(r->Size).Key("eMuleAddr").Text(r->eMuleAddr).Close().EndLine();
        }
    }
    w.Flush();
    // Acts on the program's shared result list, not on batch.
    ClearSearchResultList();
    return 0;
}

// The constructor registers the command during static initialisation. The option names here must
// match those HtmlDump asks for; one missing from this list is refused before the command sees it.
const QfCommandRegistrar r1(
    "htmldump", "htmldump FILE [--method all|tags|text] [--closing] [--events]   the parser's tags as JSON Lines",
    HtmlDump, {"--method=", "--closing", "--events"});
const QfCommandRegistrar r2("scrape",
                            "scrape FILE --url URL [--keywords TEXT]   the records of one result page as JSON Lines",
                            Scrape, {"--url=", "--keywords="});

} // namespace
