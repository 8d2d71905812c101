#include "SearchAnswer.h"

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the rest is UTF-8 as it is.
void AppendString(std::string& out, const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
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
