/*
 * Turns one line of a link file into a link, nothing or a reason for refusal, without throwing for
 * bad input. The line is trimmed and checked as UTF-8, then cut at its bars into name, size and
 * hash, which are checked in that order, so the first problem found is the one reported. The views
 * used on the way point into the caller's line; the result holds its own copies.
 */
#include "Ed2kLinks.h"

#include "util/AsciiText.h"

#include <QStringDecoder>

#include <cctype>
#include <charconv>

namespace {

std::string_view Trimmed(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) // a byte order mark at the start of a file
        text.remove_prefix(3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The prefix must be given in lower case, because only the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool Utf8Text(std::string_view bytes, QString& text)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// Percent-encoded names are decoded when that gives UTF-8 text; a "%" that starts no escape,
// or escapes that give no UTF-8, leave the name as written.
QString LinkName(std::string_view raw, const QString& asWritten)
{
    if (raw.find('%') == std::string_view::npos)
        return asWritten;
    std::string bytes;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Both digits must lie inside the name: "%4" at the end stays as written, while "%41"
        // gives 4 * 16 + 1 = 65, the letter A.
        if (raw[i] == '%' && i + 2 < raw.size() && HexDigitValue(raw[i + 1]) >= 0 && HexDigitValue(raw[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(raw[i + 1]) * 16 + HexDigitValue(raw[i + 2]));
            i += 2;
        } else {
            bytes += raw[i];
        }
    }
    QString decoded;
    return Utf8Text(bytes, decoded) ? decoded : asWritten;
}

} // namespace

Ed2kLine ReadEd2kLine(std::string_view line)
{
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#')
        return NoLink{};
    QString whole;
    if (!Utf8Text(text, whole))
        return std::string("the line is not UTF-8 text");
    constexpr std::string_view prefix = "ed2k://|file|";
    if (!StartsWithNoCase(text, prefix))
        return std::string("not an ed2k file link (ed2k://|file|NAME|SIZE|HASH|/)");

    std::string_view rest = text.substr(prefix.size());
    std::string_view fields[3];
    // Each field needs a bar after it, so "a.txt|12|HASH|/" leaves "/" in rest. Further fields
    // stay in rest unread; only its last character is checked.
    for (std::string_view& field : fields) {
        const size_t bar = rest.find('|');
        if (bar == std::string_view::npos)
            return std::string("not an ed2k file link (ed2k://|file|NAME|SIZE|HASH|/)");
        field = rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
    }
    if (rest.empty() || rest.back() != '/')
        return std::string("the link does not end with |/");

    Ed2kFile file;
    QString nameAsWritten;
    // Cannot fail here: the whole line decoded already, and a cut at an ASCII bar never splits a
    // UTF-8 sequence.
    Utf8Text(fields[0], nameAsWritten);
    file.name = LinkName(fields[0], nameAsWritten);
    if (file.name.trimmed().isEmpty())
        return std::string("the name is empty");

    const std::string_view size = fields[1];
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), file.size);
    // The end check refuses "12x", the error check a number too large for 64 bits, and the sign
    // check "-5", which from_chars accepts.
    if (size.empty() || error != std::errc() || end != size.data() + size.size() || file.size < 0)
        return std::string("the size is not a whole number of bytes");

    const std::string_view hash = fields[2];
    if (hash.size() != 32)
        return std::string("the hash is not 32 hexadecimal digits");
    for (char c : hash) {
        if (HexDigitValue(c) < 0)
            return std::string("the hash is not 32 hexadecimal digits");
    }
    file.hashHex = std::string(hash);
    file.link = std::string(text);
    return file;
}
