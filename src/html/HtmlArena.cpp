#include "html/HtmlArena.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = size_t(1) << 20;

} // namespace

void* HtmlArena::AllocateInNextBlock(size_t size, size_t alignment)
{
    const size_t needed = size + alignment;
    size_t next = next_ ? current_ + 1 : 0;
    if (next_)
        used_ += blocks_[current_].size;
    if (next >= blocks_.size() || blocks_[next].size < needed) {
        // Blocks grow with a quarter of what the parse holds so far: few blocks, and the unused
        // tail of the last one stays a small part of the whole. A kept block too small for this
        // request stays for later parses, after the new one.
        const size_t blockSize = std::max(needed, std::clamp(used_ / 4, kFirstBlock, kLargestBlock));
        blocks_.insert(blocks_.begin() + ptrdiff_t(next),
                       Block{std::unique_ptr<std::byte[]>(new std::byte[blockSize]), blockSize});
    }
    current_ = next;
    next_ = blocks_[current_].data.get();
    left_ = blocks_[current_].size;
    return Allocate(size, alignment);
}

QStringView HtmlArena::Copy(QStringView text)
{
    if (text.isEmpty())
        return QStringView();
    auto* copy = static_cast<char16_t*>(Allocate(size_t(text.size()) * sizeof(char16_t), alignof(char16_t)));
    std::memcpy(copy, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return QStringView(copy, text.size());
}

void HtmlArena::Reset()
{
    current_ = 0;
    next_ = nullptr;
    left_ = 0;
    used_ = 0;
}
