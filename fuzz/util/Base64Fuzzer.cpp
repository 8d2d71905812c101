// Any text must decode without a crash or undefined behaviour, to at most three bytes per four
// characters; and any bytes must come back unchanged from their encoding.
#include "util/Base64.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray decoded = Base64DecodeAnsi(input);
    if (decoded.size() > input.size() / 4 * 3)
        __builtin_trap();
    if (Base64DecodeAnsi(Base64EncodeAnsi(input)) != input)
        __builtin_trap();
    return 0;
}
