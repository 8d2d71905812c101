#include "platform/CodePage.h"

#include <BuildSettings.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace {

std::mutex gNameLock;
QByteArray gCodePage = QF_ANSI_CODEPAGE;

QByteArray CurrentName()
{
    std::lock_guard<std::mutex> lock(gNameLock);
    return gCodePage;
}

// One iconv descriptor per conversion call, closed on every way out.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) { }
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// Code pages in which a byte below 0x80 is always that ASCII character on its own (it is part of
// a longer character only after a lead byte from 0x81 up). Text of ASCII alone has the same bytes
// in them, and needs no converter: the first one would load iconv's module for the code page.
bool AsciiPassesUnchanged(const QByteArray& codePage)
{
    for (const char* name : {"GBK", "CP936", "GB2312", "GB18030", "UTF-8"})
        if (codePage.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool SetAnsiCodePage(const QByteArray& iconvName)
{
    Converter probe(iconvName.constData(), "UTF-16LE");
    if (!probe.ok())
        return false;
    std::lock_guard<std::mutex> lock(gNameLock);
    gCodePage = iconvName;
    return true;
}

QByteArray AnsiCodePage()
{
    return CurrentName();
}

QByteArray ToAnsi(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray name = CurrentName();
    if (AsciiPassesUnchanged(name) && IsAscii(text))
        return text.toLatin1();
    Converter conv(name.constData(), "UTF-16LE");
    if (!conv.ok())
        return text.toLatin1();

    QByteArray out;
    out.reserve(text.size() * 2);
    const char* begin = reinterpret_cast<const char*>(text.utf16());
    char* inPtr = const_cast<char*>(begin);
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(conv.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        // A character the code page cannot hold (or a lone surrogate): one "?" in its place.
        const qsizetype index = (inPtr - begin) / 2;
        const bool pair =
            index + 1 < text.size() && text.at(index).isHighSurrogate() && text.at(index + 1).isLowSurrogate();
        const size_t skip = pair ? 4 : 2;
        out.append('?');
        inPtr += qMin(skip, inLeft);
        inLeft -= qMin(skip, inLeft);
        conv.reset();
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray name = CurrentName();
    if (AsciiPassesUnchanged(name) && IsAscii(bytes))
        return QString::fromLatin1(bytes);
    Converter conv("UTF-16LE", name.constData());
    if (!conv.ok())
        return QString::fromLatin1(bytes);

    QString out;
    out.reserve(bytes.size());
    char* inPtr = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char16_t buffer[4096];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(conv.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(reinterpret_cast<const QChar*>(buffer), (reinterpret_cast<char16_t*>(outPtr) - buffer));
        if (rc != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        // An invalid or incomplete sequence: show one replacement character and skip one byte.
        out.append(QChar(0xFFFD));
        ++inPtr;
        --inLeft;
        conv.reset();
    }
    return out;
}
