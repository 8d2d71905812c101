/*
 * Checks and decodes the bytes of a request, stopping at the first fault with a BadRequest. A body
 * is first cut into raw names and values, and single values then go through whichever decoding
 * suits the field. The functions share no state, but that order matters: percent-decoding a whole
 * body before the split would let an encoded "&" or "=" cut a value in two.
 */
#include "RequestDecoding.h"

#include "platform/CodePage.h"
#include "util/AsciiText.h"
#include "util/Base64.h"
#include "util/Obscure.h"

#include <QStringDecoder>

namespace {

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64 with "=" padding only at the end.
bool IsWellFormedBase64(const QByteArray& text)
{
    // Empty text passes: its size is a multiple of 4 and the loops find nothing to refuse.
    if (text.size() % 4 != 0)
        return false;
    // At most two "=" count as padding. In "A===" the third from the end is left to the loop
    // below, which refuses it.
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Char(text[i]))
            return false;
    }
    return true;
}

} // namespace

std::map<std::string, std::string> SplitFormFields(std::string_view body)
{
    std::map<std::string, std::string> fields;
    if (body.empty())
        return fields;
    size_t start = 0;
    // With "<=", a trailing "&" is a fault: in "a=1&" start becomes 4, the body's size, and the
    // empty last part has no "=". In "a=1" start goes from 0 to 4, past the size of 3, and the
    // loop ends.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view part = body.substr(start, end - start);
        const size_t equals = part.find('=');
        if (equals == std::string_view::npos || equals == 0)
            throw BadRequest("malformed form body: a field without \"name=\"");
        if (!fields.emplace(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1))).second)
            throw BadRequest("malformed form body: the field " + std::string(part.substr(0, equals))
                             + " is given twice");
        start = end + 1;
    }
    return fields;
}

// The reference points into fields, so the map must outlive it. A field sent with an empty value
// counts as present.
const std::string& RequiredField(const std::map<std::string, std::string>& fields, const std::string& name)
{
    const auto it = fields.find(name);
    if (it == fields.end())
        throw BadRequest("the field " + name + " is missing");
    return it->second;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                throw BadRequest("bad percent-encoding: \"%\" without two hexadecimal digits");
            const int h = HexDigitValue(text[i + 1]);
            const int l = HexDigitValue(text[i + 2]);
            if (h < 0 || l < 0)
                throw BadRequest("bad percent-encoding: \"%\" without two hexadecimal digits");
            // The byte is not looked at again: "%2541" gives "%41", and "%2B" gives "+" even with
            // plusIsSpace.
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeUtf8(std::string_view bytes, const char* what)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        throw BadRequest(std::string(what) + " is not valid UTF-8");
    return text;
}

QString Unobscure(std::string_view obscured, const char* what)
{
    const QByteArray raw(obscured.data(), static_cast<qsizetype>(obscured.size()));
    // Latin-1 turns each byte into one character and back, so the swap moves single bytes and
    // loses none. It must come before the line breaks are dropped, which would shift the
    // positions.
    QByteArray base64 = SwapObscuredEnds(QString::fromLatin1(raw)).toLatin1();
    base64.replace("\r\n", "");
    if (!IsWellFormedBase64(base64))
        throw BadRequest(std::string(what) + " is not obscured Base64");
    const QByteArray bytes = Base64DecodeAnsi(base64);
    const QString text = FromAnsi(bytes);
    // A replacement character stands for bytes that could not be read, so text that really
    // contains one is refused too.
    if (text.contains(QChar::ReplacementCharacter))
        throw BadRequest(std::string(what) + " is not valid text in the code page " + AnsiCodePage().toStdString());
    return text;
}

int PageNumber(std::string_view text)
{
    const std::string fault = "page must be a number from 1 to " + std::to_string(kMaxPage);
    // Refusing a leading zero also rules out 0 itself. Seven digits are enough for kMaxPage and
    // keep page at 9999999 or less, so the int cannot overflow below.
    if (text.empty() || text.size() > 7 || text[0] == '0')
        throw BadRequest(fault);
    int page = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            throw BadRequest(fault);
        page = page * 10 + (c - '0');
    }
    if (page > kMaxPage)
        throw BadRequest(fault);
    return page;
}
