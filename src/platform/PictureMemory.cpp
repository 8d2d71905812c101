#include "platform/PictureMemory.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr size_t kBlockSize = size_t(2) << 20;
constexpr size_t kAlignment = 64;

struct Block {
    unsigned char* base = nullptr;
    size_t size = 0;
    size_t used = 0;
    int pictures = 0;
};

// A mapping of size bytes (a multiple of kBlockSize) that starts on a block boundary, so that
// the system can put large pages under it.
unsigned char* MapBlock(size_t size)
{
    const size_t reach = size + kBlockSize;
    void* mapped = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<unsigned char*>(mapped);
    const size_t lead = (kBlockSize - reinterpret_cast<uintptr_t>(start) % kBlockSize) % kBlockSize;
    if (lead > 0)
        munmap(start, lead);
    munmap(start + lead + size, kBlockSize - lead);
    // Only advice: without large pages the block is ordinary memory.
    madvise(start + lead, size, MADV_HUGEPAGE);
    return start + lead;
}

class PictureMemory {
public:
    // Memory of bytes for one picture, and the block it is carved from; null when there is none.
    unsigned char* Take(size_t bytes, Block*& owner)
    {
        bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
        const QMutexLocker lock(&mutex_);
        if (!open_ || open_->size - open_->used < bytes) {
            const size_t size = (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
            auto block = std::make_unique<Block>();
            block->base = MapBlock(size);
            if (!block->base)
                return nullptr;
            block->size = size;
            ++blocks_;
            // The block that no longer takes pictures goes when its last picture does.
            Block* closed = std::exchange(open_, block.release());
            if (closed && closed->pictures == 0)
                Unmap(closed);
        }
        owner = open_;
        unsigned char* memory = open_->base + open_->used;
        open_->used += bytes;
        ++open_->pictures;
        return memory;
    }

    void Give(Block* block)
    {
        const QMutexLocker lock(&mutex_);
        if (--block->pictures == 0 && block != open_)
            Unmap(block);
    }

    size_t Blocks()
    {
        const QMutexLocker lock(&mutex_);
        return blocks_;
    }

private:
    void Unmap(Block* block)
    {
        munmap(block->base, block->size);
        delete block;
        --blocks_;
    }

    QMutex mutex_;
    Block* open_ = nullptr;
    size_t blocks_ = 0;
};

// Never destroyed: pictures may be let go of at any point of the program's end.
PictureMemory& Memory()
{
    static auto& memory = *new PictureMemory;
    return memory;
}

void GiveBack(void* block)
{
    Memory().Give(static_cast<Block*>(block));
}

} // namespace

QImage NewPictureImage(int width, int height, QImage::Format format, size_t bytes)
{
    if (width <= 0 || height <= 0 || size_t(width) > std::numeric_limits<qsizetype>::max() / 4 / size_t(height))
        return {};
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    bytes = std::max(bytes, size_t(bytesPerLine) * size_t(height));
    Block* block = nullptr;
    unsigned char* memory = Memory().Take(bytes, block);
    if (!memory)
        return {};
    return QImage(memory, width, height, bytesPerLine, format, GiveBack, block);
}

size_t PictureMemoryBlocks()
{
    return Memory().Blocks();
}
