// Linked into every executable of the project: its version note (see VersionNote.h).
#include <BuildSettings.h>

#include <cstdint>

// Expands to two array elements, low byte first: 300 becomes 0x2C, 0x01. Bits above the sixteenth
// are dropped, so a part must stay below 65536.
#define QF_LE16(v) static_cast<unsigned char>((v)&0xFF), static_cast<unsigned char>(((v) >> 8) & 0xFF)

extern "C" {
// The section name and the first 8 bytes must match what ReadVersionNote looks for. The used
// attribute makes the compiler keep the array though no code refers to it.
__attribute__((section(".qf_version"), used, aligned(1)))
const unsigned char qf_version_note[16] = {'Q',
                                           'F',
                                           'V',
                                           'E',
                                           'R',
                                           'S',
                                           'N',
                                           0,
                                           QF_LE16(QF_VERSION_MAJOR),
                                           QF_LE16(QF_VERSION_MINOR),
                                           QF_LE16(QF_VERSION_PATCH),
                                           QF_LE16(QF_VERSION_TWEAK)};
}
