// Any page number a result-page request sends must be read, or refused with BadRequest, without
// a crash or undefined behaviour; a number read is in range and written exactly as it was sent.
#include "RequestDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const int page = PageNumber(text);
        if (page < 1 || page > kMaxPage || std::to_string(page) != text)
            __builtin_trap();
    } catch (const BadRequest&) {
    }
    return 0;
}
