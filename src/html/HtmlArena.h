#pragma once
// Memory for the objects and texts of one parse: handed out in order from a few large blocks
// and given back all at once, so a page of thousands of tags costs a handful of allocations.
// The blocks stay with the arena from one parse to the next: a parser that reads many pages
// asks the system for memory only when a page needs more than any page before it.
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

class HtmlArena {
public:
    HtmlArena() = default;
    HtmlArena(const HtmlArena&) = delete;
    HtmlArena& operator=(const HtmlArena&) = delete;

    void* Allocate(size_t size, size_t alignment)
    {
        const size_t padding = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
        if (Q_UNLIKELY(!next_ || padding + size > left_))
            return AllocateInNextBlock(size, alignment);
        std::byte* result = next_ + padding;
        next_ = result + size;
        left_ -= padding + size;
        return result;
    }
    // A copy of text that lives until the next Reset.
    QStringView Copy(QStringView text);
    // Makes all the memory free for new objects; those in it must have been destroyed. The
    // blocks are kept.
    void Reset();

private:
    void* AllocateInNextBlock(size_t size, size_t alignment);

    struct Block {
        std::unique_ptr<std::byte[]> data;
        size_t size;
    };
    std::vector<Block> blocks_;
    size_t current_ = 0; // the block in use, when next_ is set
    std::byte* next_ = nullptr;
    size_t left_ = 0;
    size_t used_ = 0; // the sizes of the blocks in use before the current one
};
