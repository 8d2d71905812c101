// Any line of an imported link file must be read as a link, as no link, or as a reason, without
// a crash or undefined behaviour; a link read keeps its line and reads again as the same file.
#include "Ed2kLinks.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const Ed2kLine read = ReadEd2kLine(line);
    if (const auto* reason = std::get_if<std::string>(&read)) {
        Check(!reason->empty());
        return 0;
    }
    const auto* file = std::get_if<Ed2kFile>(&read);
    if (!file)
        return 0;
    Check(file->size >= 0 && file->hashHex.size() == 32 && !file->name.trimmed().isEmpty());
    Check(line.find(file->link) != std::string_view::npos);
    const Ed2kLine again = ReadEd2kLine(file->link);
    const auto* same = std::get_if<Ed2kFile>(&again);
    Check(same && same->name == file->name && same->size == file->size && same->hashHex == file->hashHex
          && same->link == file->link);
    return 0;
}
