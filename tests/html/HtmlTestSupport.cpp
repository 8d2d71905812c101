#include "HtmlTestSupport.h"

namespace {

std::string Index(TclHtmlParser& parser, const TclHtmlTag* tag)
{
    return tag ? std::to_string(parser.Tags().IndexOf(tag)) : std::string("-");
}

} // namespace

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

std::string DescribeTags(TclHtmlParser& parser)
{
    std::string out;
    for (const TclHtmlTag* tag : parser.Tags()) {
        if (!out.empty())
            out += ' ';
        // Text and closing records are picked out first; what remains, comment markers included,
        // is written as an element.
        if (tag->IsText())
            out += "T\"" + Utf8(tag->TagSource()) + "\"";
        else if (tag->IsClosingTag())
            out += "C</" + Utf8(tag->Name()) + ">";
        else
            out += "E<" + Utf8(tag->Name()) + "|" + Utf8(tag->TagSource()) + ">";
        out += "@" + std::to_string(tag->InnerTextPos()) + "^" + Index(parser, tag->Owner());
    }
    return out;
}

std::string DescribeAttributes(const TclHtmlTag& tag)
{
    std::string out;
    for (int i = 0; i < tag.AttributeCount(); ++i) {
        const TclHtmlAttribute* a = tag.Attributes(i);
        if (!out.empty())
            out += ' ';
        out += Utf8(a->Name()) + "=" + Utf8(a->Value()) + "@" + std::to_string(a->InnerTextPos());
    }
    return out;
}

std::string DescribeList(TclHtmlParser& parser, const TclHtmlTagList& list)
{
    std::string out = "[";
    for (const TclHtmlTag* tag : list) {
        // The string starts as "[", so a size above 1 means an entry is already there and a comma
        // is due.
        if (out.size() > 1)
            out += ',';
        out += Index(parser, tag);
    }
    return out + "]";
}

void ParseWith(TclHtmlParser& parser, const QString& html, TclHtmlParseMethod method, bool closing)
{
    // Both options are set before Parse because they decide which tags it makes.
    parser.SetParseMethod(method);
    parser.SetIncludeClosingTags(closing);
    parser.Parse(html);
}

void PrintTo(TclHtmlParseMethod method, std::ostream* os)
{
    switch (method) {
    case pmAll:
        *os << "pmAll";
        return;
    case pmTagsOnly:
        *os << "pmTagsOnly";
        return;
    case pmTextOnly:
        *os << "pmTextOnly";
        return;
    }
    *os << "TclHtmlParseMethod(" << static_cast<int>(method) << ')';
}
