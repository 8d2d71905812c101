#pragma once
// The names that hold one term, in one chunk of the rank order: every rank whose upper bits
// (rank >> 16) are the chunk's number, stored by their low 16 bits. A chunk of fewer than 4096
// members is a sorted array of 16-bit numbers (little-endian, two bytes each); a fuller one is a
// bitmap of 65536 bits (8192 bytes). The size of the stored bytes tells the two apart.
//
// Intersecting chunks costs at most 1024 word operations per term, whatever the number of
// members: that is what keeps searches for frequent words cheap in large catalogues.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "chunks are stored little-endian");

inline constexpr size_t kChunkBitmapBytes = 8192;
// Members; from this many on, a bitmap (which intersects in 1024 word operations, where arrays
// of this size would take as many steps).
inline constexpr size_t kChunkArrayLimit = 1024;

// Read-only view of stored chunk bytes (which must outlive it).
class ChunkView {
public:
    ChunkView() = default;
    explicit ChunkView(std::string_view bytes) : bytes_(bytes) { }
    bool IsBitmap() const { return bytes_.size() == kChunkBitmapBytes; }
    bool Empty() const { return bytes_.empty(); }
    // Array chunks: number of members; bitmap chunks: 65536 (an upper bound, for planning).
    size_t Weight() const { return IsBitmap() ? 65536 : bytes_.size() / 2; }
    std::uint16_t ArrayAt(size_t i) const
    {
        std::uint16_t v;
        std::memcpy(&v, bytes_.data() + 2 * i, 2);
        return v;
    }
    std::uint64_t BitmapWord(size_t i) const
    {
        std::uint64_t w;
        std::memcpy(&w, bytes_.data() + 8 * i, 8);
        return w;
    }
    bool Contains(std::uint16_t member) const;
    std::string_view Bytes() const { return bytes_; }

private:
    std::string_view bytes_;
};

// The members common to every view, in increasing order. No views: no members. The views are
// put in the order of their weight.
void IntersectChunks(std::vector<ChunkView>& views, std::vector<std::uint16_t>& members);

// A chunk being built by appending members in increasing order.
class ChunkBuilder {
public:
    ChunkBuilder() = default;
    // Starts from stored bytes (for adding to a chunk that the database already holds).
    explicit ChunkBuilder(ChunkView stored);
    // Adds a member greater than every member so far; a smaller or equal one is a fault of the
    // caller and throws std::logic_error.
    void Append(std::uint16_t member);
    // Adds all members of another builder, which must all be greater than those of this one.
    void AppendAll(const ChunkBuilder& later);
    size_t Count() const { return count_; }
    std::string Encode() const;
    std::vector<std::uint16_t> Members() const;

private:
    void ToBitmap();
    std::vector<std::uint16_t> array_;
    std::vector<std::uint64_t> bitmap_; // 1024 words once the chunk is full enough
    size_t count_ = 0;
    int last_ = -1;
};
