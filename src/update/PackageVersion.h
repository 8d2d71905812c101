#pragma once
// The version trailer of an update package: after the 7z archive come the version text (code-
// page bytes), its length as a signed 32-bit little-endian number, and a fixed 29-byte marker.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

inline constexpr char kPackageMarker[] = "kernel32.dll GetModuleHandleA";
inline constexpr int kPackageMarkerLength = sizeof(kPackageMarker) - 1;

class EPackageError : public std::runtime_error {
public:
    explicit EPackageError(const QString& message) : std::runtime_error(message.toStdString()) { }
};

// The version text a package carries, or "E" when it ends without the marker (compared without
// regard to ASCII case). Raises EPackageError when the trailer reaches before the start of the
// package: shorter than the marker, marker without room for the length, or a length that is
// negative or larger than what precedes it. ReadPackageVersion raises it too when the file
// cannot be read.
QString PackageVersionFromBytes(const QByteArray& package);
QString ReadPackageVersion(const QString& fileName);

// The trailer that carries Version (written by the package builder).
QByteArray BuildPackageTrailer(const QString& version);

// The four numbers of a version text in the form the executables carry ("1.0.4.2": four decimal
// numbers of at most 65535 joined by "."); nothing for any other text, one with spaces or a line
// end included.
std::optional<std::array<uint16_t, 4>> ParseVersionText(const QString& text);

// True when candidate is a version text that comes after running in numeric order, part by part
// ("1.0.0.10" after "1.0.0.9"). An empty running text (no version known) comes before every
// version; a candidate that is no version text is never newer, nor is any candidate when running
// is a text that is no version.
bool IsNewerVersion(const QString& candidate, const QString& running);
