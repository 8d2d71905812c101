#pragma once
// Memory for the objects and texts of one parse: handed out in order from a few large blocks
// and given back all at once, so a page of thousands of tags costs a handful of allocations.
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

class HtmlArena {
public:
    HtmlArena() = default;
    HtmlArena(const HtmlArena&) = delete;
    HtmlArena& operator=(const HtmlArena&) = delete;

    void* Allocate(size_t size, size_t alignment);
    // A copy of text that lives as long as the arena.
    QStringView Copy(QStringView text);
    // Gives back every block. Objects in them must have been destroyed.
    void Release();

private:
    struct Block {
        std::unique_ptr<std::byte[]> data;
        size_t size;
    };
    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    size_t left_ = 0;
    size_t total_ = 0;
};
