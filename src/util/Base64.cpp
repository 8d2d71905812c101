/*
 * Turns bytes into Base64 text and back. Both encoders cut their input into groups of three bytes
 * and share EncodeGroup, so they differ in line breaks, not in the characters they produce. The
 * decoder takes groups of four characters and looks each one up with DecodeChar.
 */
#include "util/Base64.h"

#include "platform/CodePage.h"

#include <QBuffer>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends the encoding of 1 to 3 bytes.
void EncodeGroup(const unsigned char* in, int count, QByteArray& out)
{
    // Absent bytes count as zero bits and are not read. The two bytes 4D 61 give v = 0x4D6100, so
    // the indexes are 19, 22 and 4 and the text is "TWE=".
    const unsigned v = (in[0] << 16) | ((count > 1 ? in[1] : 0) << 8) | (count > 2 ? in[2] : 0);
    out.append(kAlphabet[(v >> 18) & 63]);
    out.append(kAlphabet[(v >> 12) & 63]);
    out.append(count > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    out.append(count > 2 ? kAlphabet[v & 63] : '=');
}

int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Padding ends up here too; its zero bits are dropped by the decoder, which looks at the
    // character itself.
    return 0;
}

} // namespace

void Base64EncodeStream(QIODevice& source, QIODevice& dest)
{
    // Kept across blocks: a full block gives 680 characters, eight lines of 76 and 72 more, which
    // the next block's first group completes.
    int lineCounter = 0;
    // The size has to stay a multiple of three, so that a full block ends on a group boundary and
    // gets no padding.
    char block[510];
    for (;;) {
        const qint64 got = source.read(block, sizeof block);
        if (got <= 0)
            break;
        QByteArray encoded;
        encoded.reserve(got / 3 * 4 + 8 + got / 57 * 2);
        const auto* bytes = reinterpret_cast<const unsigned char*>(block);
        for (qint64 i = 0; i < got; i += 3) {
            EncodeGroup(bytes + i, static_cast<int>(qMin<qint64>(3, got - i)), encoded);
            lineCounter += 4;
            // The count grows by 4, so this first holds at 76. A shorter last line gets no CR LF:
            // 57 bytes end with one, 58 leave four characters after it.
            if (lineCounter > 75) {
                encoded.append("\r\n");
                lineCounter = 0;
            }
        }
        dest.write(encoded);
    }
}

QString Base64EncodeText(const QString& text)
{
    QByteArray input = ToAnsi(text);
    QByteArray output;
    QBuffer source(&input);
    QBuffer dest(&output);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    Base64EncodeStream(source, dest);
    return FromAnsi(output);
}

QByteArray Base64EncodeAnsi(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); i += 3)
        EncodeGroup(data + i, static_cast<int>(qMin<qsizetype>(3, bytes.size() - i)), out);
    return out;
}

QByteArray Base64DecodeAnsi(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
        const char* g = text.constData() + i;
        const unsigned v =
            (DecodeChar(g[0]) << 18) | (DecodeChar(g[1]) << 12) | (DecodeChar(g[2]) << 6) | DecodeChar(g[3]);
        out.append(static_cast<char>((v >> 16) & 0xFF));
        // "TQ==" gives one byte and "TWE=" two; the loop then goes on with the next group.
        if (g[2] == '=')
            continue;
        out.append(static_cast<char>((v >> 8) & 0xFF));
        if (g[3] == '=')
            continue;
        out.append(static_cast<char>(v & 0xFF));
    }
    return out;
}
