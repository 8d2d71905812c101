/*
 * Reads the version text at the end of an update package, builds the same trailer for a new one,
 * and compares versions. Reading goes backwards from the last byte: marker, length, text.
 * Comparison first parses both texts into four 16-bit numbers, so order is numeric and not
 * alphabetical.
 */
#include "update/PackageVersion.h"

#include "platform/CodePage.h"
#include "util/AsciiText.h"

#include <QFile>
#include <QStringList>

namespace {

bool EndsWithMarker(const QByteArray& bytes)
{
    return SameAsciiText(QByteArrayView(bytes).last(kPackageMarkerLength),
                         QByteArrayView(kPackageMarker, kPackageMarkerLength));
}

} // namespace

QString PackageVersionFromBytes(const QByteArray& package)
{
    const qsizetype size = package.size();
    if (size < kPackageMarkerLength)
        throw EPackageError(QStringLiteral("package of %1 bytes is shorter than its marker").arg(size));
    if (!EndsWithMarker(package))
        return QStringLiteral("E");
    const qsizetype lengthAt = size - kPackageMarkerLength - 4;
    if (lengthAt < 0)
        throw EPackageError(QStringLiteral("package of %1 bytes has no room for its version length").arg(size));
    const auto* p = reinterpret_cast<const unsigned char*>(package.constData() + lengthAt);
    const auto length = static_cast<qint32>(static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8)
                                            | (static_cast<quint32>(p[2]) << 16) | (static_cast<quint32>(p[3]) << 24));
    // Equality is allowed: the text may begin at byte 0, as in a bare trailer without an archive.
    if (length < 0 || length > lengthAt)
        throw EPackageError(QStringLiteral("package version length %1 lies outside the package").arg(length));
    return FromAnsi(package.mid(lengthAt - length, length));
}

QString ReadPackageVersion(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPackageError(QStringLiteral("cannot read package %1").arg(fileName));
    return PackageVersionFromBytes(file.readAll());
}

QByteArray BuildPackageTrailer(const QString& version)
{
    const QByteArray text = ToAnsi(version);
    const auto length = static_cast<quint32>(text.size());
    QByteArray trailer = text;
    // Lowest byte first, as PackageVersionFromBytes reads it: 7 becomes 07 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        trailer.append(static_cast<char>((length >> shift) & 0xFF));
    trailer.append(kPackageMarker, kPackageMarkerLength);
    return trailer;
}

std::optional<std::array<uint16_t, 4>> ParseVersionText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint16_t, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts.at(i);
        // Five digits keep value at 99999 or less, so the sum below cannot overflow; "65536" still
        // fails the range check after the loop.
        if (part.isEmpty() || part.size() > 5)
            return std::nullopt;
        uint32_t value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c.unicode() - u'0');
        }
        if (value > 0xFFFF)
            return std::nullopt;
        numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(value);
    }
    return numbers;
}

bool IsNewerVersion(const QString& candidate, const QString& running)
{
    const auto next = ParseVersionText(candidate);
    if (!next)
        return false;
    if (running.isEmpty())
        return true;
    const auto now = ParseVersionText(running);
    // Arrays compare element by element from the first.
    return now && *next > *now;
}
