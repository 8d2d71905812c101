/*
 * Renders Qt values as readable text for gtest's failure messages. The string overloads pass their
 * UTF-16 text to PrintQuotedText, which joins surrogate pairs into code points and either writes
 * each as UTF-8 or hands it to PrintEscaped. Byte arrays go byte by byte instead, with a decoded
 * copy appended when they hold valid UTF-8 beyond ASCII.
 */
#include "support/QtPrinters.h"

#include <QStringDecoder>
#include <cstdio>

namespace {

bool ShowsAsItIs(char32_t c)
{
    if (c < 0x80)
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    const QChar::Category category = QChar::category(c);
    return QChar::isPrint(c) && category != QChar::Separator_Space && category != QChar::Separator_Line
           && category != QChar::Separator_Paragraph;
}

void PrintEscaped(char32_t c, std::ostream* os)
{
    switch (c) {
    case '\n':
        *os << "\\n";
        return;
    case '\r':
        *os << "\\r";
        return;
    case '\t':
        *os << "\\t";
        return;
    case '"':
        *os << "\\\"";
        return;
    case '\\':
        *os << "\\\\";
        return;
    default:
        break;
    }
    // The longest form, \U and eight digits, takes 11 bytes with its terminator.
    char escape[16];
    if (c < 0x80)
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
    else if (c <= 0xFFFF)
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
    else
        std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(c));
    *os << escape;
}

} // namespace

void PrintQuotedText(QStringView text, std::ostream* os)
{
    *os << '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (ShowsAsItIs(c))
            *os << QString::fromUcs4(&c, 1).toStdString();
        else
            PrintEscaped(c, os);
    }
    *os << '"';
}

void PrintTo(const QString& value, std::ostream* os)
{
    PrintQuotedText(value, os);
}

void PrintTo(QStringView value, std::ostream* os)
{
    PrintQuotedText(value, os);
}

void PrintTo(QChar value, std::ostream* os)
{
    *os << "QChar(";
    PrintQuotedText(QStringView(&value, 1), os);
    *os << ')';
}

void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < value.size(); ++i) {
        *os << (i == 0 ? " " : ", ");
        PrintQuotedText(value[i], os);
    }
    *os << (value.isEmpty() ? "}" : " }");
}

void PrintTo(const QByteArray& value, std::ostream* os)
{
    *os << '"';
    bool beyondAscii = false;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        beyondAscii |= c >= 0x80;
        // Tested before ShowsAsItIs, which would take the byte for a code point: 0xE9 must print
        // as \xE9, not as é.
        if (c >= 0x80) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            *os << escape;
        } else if (ShowsAsItIs(c)) {
            *os << byte;
        } else {
            PrintEscaped(c, os);
        }
    }
    *os << '"';
    if (beyondAscii) {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a later call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding runs in this conversion to QString, so hasError is meaningful only after
        // it.
        const QString text = utf8(value);
        if (!utf8.hasError()) {
            *os << " (UTF-8 ";
            PrintQuotedText(text, os);
            *os << ')';
        }
    }
}

void PrintTo(const QPoint& value, std::ostream* os)
{
    *os << "QPoint(" << value.x() << ',' << value.y() << ')';
}

void PrintTo(const QRect& value, std::ostream* os)
{
    *os << "QRect(" << value.x() << ',' << value.y() << ' ' << value.width() << 'x' << value.height() << ')';
}

void PrintTo(const QSize& value, std::ostream* os)
{
    *os << "QSize(" << value.width() << ", " << value.height() << ')';
}
