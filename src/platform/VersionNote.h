#pragma once
// Every executable of the project carries its four-part version in an ELF section of its own
// (section ".qf_version": the 8 bytes "QFVERSN\0", then four little-endian 16-bit numbers),
// filled by the build from the project version. This reads it back from any file.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

inline constexpr const char* kVersionSectionName = ".qf_version";

// The four numbers, or nothing when the file cannot be read, is not ELF or has no such section.
std::optional<std::array<uint16_t, 4>> ReadVersionNote(const QString& fileName);
