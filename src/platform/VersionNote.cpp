/*
 * Finds the version note in an ELF file by reading the file header, then the section that holds
 * the section names, then each section header until the wanted name turns up. Reads go through
 * ReadAt, which refuses ranges outside the file, so a truncated file ends in no version instead of
 * a partial one.
 */
#include "platform/VersionNote.h"

#include <QFile>

#include <cstring>

namespace {

constexpr char kMagic[8] = {'Q', 'F', 'V', 'E', 'R', 'S', 'N', 0};

bool ReadAt(QFile& file, quint64 offset, void* out, qint64 size)
{
    // The size is compared with what remains after offset, because offset + size could wrap
    // around: in a 100-byte file, offset 90 leaves room for 10 bytes.
    if (offset > static_cast<quint64>(file.size())
        || static_cast<quint64>(size) > static_cast<quint64>(file.size()) - offset)
        return false;
    return file.seek(static_cast<qint64>(offset)) && file.read(static_cast<char*>(out), size) == size;
}

template <class T>
T Le(const unsigned char* p)
{
    // Builds the number from the lowest byte up, whatever the host's byte order: 0x34, 0x12 gives
    // 0x1234.
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<T>(p[i]) << (8 * i);
    return v;
}

struct Section {
    quint32 name = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

} // namespace

std::optional<std::array<uint16_t, 4>> ReadVersionNote(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    unsigned char ident[64] = {};
    // A 32-bit ELF header is 52 bytes long, so that much is read first; the 64-byte form is read
    // again once the class is known.
    if (!ReadAt(file, 0, ident, 52)
        || std::memcmp(ident,
                       "\x7F"
                       "ELF",
                       4)
               != 0
        || ident[5] != 1)
        return std::nullopt; // not ELF, or not little-endian
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1)
        return std::nullopt;
    if (is64 && !ReadAt(file, 0, ident, 64))
        return std::nullopt;

    const quint64 shoff = is64 ? Le<quint64>(ident + 0x28) : Le<quint32>(ident + 0x20);
    const quint16 shentsize = Le<quint16>(ident + (is64 ? 0x3A : 0x2E));
    const quint16 shnum = Le<quint16>(ident + (is64 ? 0x3C : 0x30));
    const quint16 shstrndx = Le<quint16>(ident + (is64 ? 0x3E : 0x32));
    const quint16 minEntry = is64 ? 64 : 40;
    // Entries may be larger than the minimum but not smaller, or readSection would take fields
    // from the next entry.
    if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum)
        return std::nullopt;

    auto readSection = [&](quint16 index, Section& s) {
        unsigned char e[64];
        if (!ReadAt(file, shoff + static_cast<quint64>(index) * shentsize, e, minEntry))
            return false;
        s.name = Le<quint32>(e);
        s.offset = is64 ? Le<quint64>(e + 0x18) : Le<quint32>(e + 0x10);
        s.size = is64 ? Le<quint64>(e + 0x20) : Le<quint32>(e + 0x14);
        return true;
    };

    Section names;
    if (!readSection(shstrndx, names))
        return std::nullopt;
    // The closing zero is compared as well, making 12 bytes, so that a longer name that merely
    // begins the same does not match.
    const size_t wantedLength = std::strlen(kVersionSectionName) + 1;
    for (quint16 i = 0; i < shnum; ++i) {
        Section s;
        if (!readSection(i, s) || s.name >= names.size || names.size - s.name < wantedLength)
            continue;
        char name[32] = {};
        if (!ReadAt(file, names.offset + s.name, name, static_cast<qint64>(wantedLength))
            || std::memcmp(name, kVersionSectionName, wantedLength) != 0)
            continue;
        unsigned char note[16];
        // Once the name matches, a short or foreign note ends the search; later sections are not
        // tried.
        if (s.size < sizeof note || !ReadAt(file, s.offset, note, sizeof note) || std::memcmp(note, kMagic, 8) != 0)
            return std::nullopt;
        return std::array<uint16_t, 4>{Le<quint16>(note + 8), Le<quint16>(note + 10), Le<quint16>(note + 12),
                                       Le<quint16>(note + 14)};
    }
    return std::nullopt;
}
