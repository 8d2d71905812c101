#include "html/HtmlArena.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = size_t(1) << 20;

} // namespace

void* HtmlArena::Allocate(size_t size, size_t alignment)
{
    size_t padding = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
    if (!next_ || padding + size > left_) {
        // Blocks grow with a quarter of what the parse holds so far: few blocks, and the unused
        // tail of the last one stays a small part of the whole.
        const size_t blockSize = std::max(size + alignment, std::clamp(total_ / 4, kFirstBlock, kLargestBlock));
        blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[blockSize]), blockSize});
        next_ = blocks_.back().data.get();
        left_ = blockSize;
        total_ += blockSize;
        padding = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
    }
    std::byte* result = next_ + padding;
    next_ = result + size;
    left_ -= padding + size;
    return result;
}

QStringView HtmlArena::Copy(QStringView text)
{
    if (text.isEmpty())
        return QStringView();
    auto* copy = static_cast<char16_t*>(Allocate(size_t(text.size()) * sizeof(char16_t), alignof(char16_t)));
    std::memcpy(copy, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return QStringView(copy, text.size());
}

void HtmlArena::Release()
{
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    total_ = 0;
}
