/*
 * Encodes in one pass over the bytes, reserving three output bytes for each input byte, the most
 * that one can need.
 */
#include "net/UrlEncode.h"

#include <cstring>

QByteArray UrlEncodeAnsi(const QByteArray& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            break;
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || std::strchr("!$'()*-.@_", b)) {
            out.append(c);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            // The high half comes first: 0xE4 gives digits 14 and 4, so "%E4".
            out.append(kHex[b >> 4]);
            out.append(kHex[b & 15]);
        }
    }
    return out;
}
