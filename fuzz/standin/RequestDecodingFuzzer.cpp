// Any request body must be taken apart by the stand-in server's decoding, or refused with
// BadRequest, without a crash or undefined behaviour: the form split, then every value
// percent-decoded, read as UTF-8 and un-obscured, as the server's endpoints do.
#include "RequestDecoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <class F>
void Refusable(F&& step)
{
    try {
        step();
    } catch (const BadRequest&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    Refusable([&] {
        for (const auto& field : SplitFormFields(body)) {
            const std::string& value = field.second;
            Refusable([&] { DecodeUtf8(PercentDecode(value, true), "value"); });
            Refusable([&] { Unobscure(value, "value"); });
            Refusable([&] { Unobscure(PercentDecode(value, false), "value"); });
        }
    });
    // The whole body as one field.
    Refusable([&] { Unobscure(body, "body"); });
    return 0;
}
