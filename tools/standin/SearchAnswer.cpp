#include "SearchAnswer.h"

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the rest is UTF-8 as it is.
void AppendString(std::string& out, const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t plain = 0; // start of the run of characters that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '"' && c != '\\' && c >= 0x20)
            continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(text, plain, std::string::npos);
    out += '"';
}

} // namespace

std::string SearchAnswerJson(const std::vector<Resource>& results)
{
    std::string out;
    out.reserve(64 + results.size() * 256);
    out += '[';
    for (size_t i = 0; i < results.size(); ++i) {
        const Resource& r = results[i];
        out += i == 0 ? "{\"DIT_NAME\":" : ",{\"DIT_NAME\":";
        AppendString(out, r.name);
        out += ",\"DIT_SIZE\":";
        out += std::to_string(r.size);
        out += ",\"DIT_ED2K\":";
        AppendString(out, r.ed2k);
        out += '}';
    }
    out += ']';
    return out;
}
