#include "PostingChunk.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

// Member m is bit m & 63 of word m >> 6: member 200 is bit 8 of word 3, as 3 * 64 + 8 = 200.
constexpr size_t kWords = kChunkBitmapBytes / 8;

// Keeps the members that the view holds. An array is merged with the members where the two are
// alike in size, and searched by galloping from the last member found where it is much longer
// (a few halvings per member).
void Filter(std::vector<std::uint16_t>& members, const ChunkView& view)
{
    size_t kept = 0;
    if (view.IsBitmap()) {
        for (std::uint16_t m : members) {
            if ((view.BitmapWord(m >> 6) >> (m & 63)) & 1)
                members[kept++] = m;
        }
    } else if (view.Weight() <= 8 * members.size()) {
        const size_t n = view.Weight();
        size_t j = 0;
        for (std::uint16_t m : members) {
            while (j < n && view.ArrayAt(j) < m)
                ++j;
            if (j == n)
                break;
            if (view.ArrayAt(j) == m)
                members[kept++] = m;
        }
    } else {
        const size_t n = view.Weight();
        size_t j = 0; // every entry before j is smaller than the members still to come
        for (std::uint16_t m : members) {
            if (j < n && view.ArrayAt(j) < m) {
                // Find low < high with entry low < m <= entry high (or high == n).
                size_t low = j, step = 1;
                while (low + step < n && view.ArrayAt(low + step) < m) {
                    low += step;
                    step *= 2;
                }
                size_t high = std::min(low + step, n);
                while (high - low > 1) {
                    const size_t mid = low + (high - low) / 2;
                    if (view.ArrayAt(mid) < m)
                        low = mid;
                    else
                        high = mid;
                }
                j = high;
            }
            if (j == n)
                break;
            if (view.ArrayAt(j) == m)
                members[kept++] = m;
        }
    }
    members.resize(kept);
}

} // namespace

bool ChunkView::Contains(std::uint16_t member) const
{
    if (IsBitmap())
        return (BitmapWord(member >> 6) >> (member & 63)) & 1;
    size_t low = 0, high = Weight();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const std::uint16_t v = ArrayAt(mid);
        if (v == member)
            return true;
        if (v < member)
            low = mid + 1;
        else
            high = mid;
    }
    return false;
}

void IntersectChunks(std::vector<ChunkView>& views, std::vector<std::uint16_t>& members)
{
    members.clear();
    if (views.empty())
        return;
    // The lighter views first: they drop the most members before the heavier ones are walked.
    std::sort(views.begin(), views.end(),
              [](const ChunkView& a, const ChunkView& b) { return a.Weight() < b.Weight(); });
    const ChunkView& lightest = views.front();
    if (lightest.IsBitmap()) {
        // Every view is a bitmap: a block of words at a time, AND the views (a loop that the
        // compiler runs on several words at once) until the block is empty, then list the bits
        // left. Each view is read once and nothing is written back; where the terms rarely meet,
        // most blocks end after the first two views.
        constexpr size_t kBlock = 16;
        for (size_t start = 0; start < kWords; start += kBlock) {
            std::array<std::uint64_t, kBlock> bits;
            std::memcpy(bits.data(), views.front().Bytes().data() + 8 * start, sizeof bits);
            std::uint64_t any = 1;
            for (size_t v = 1; v < views.size() && any; ++v) {
                const char* bytes = views[v].Bytes().data() + 8 * start;
                any = 0;
                for (size_t w = 0; w < kBlock; ++w) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes + 8 * w, 8);
                    bits[w] &= word;
                    any |= bits[w];
                }
            }
            if (!any)
                continue;
            for (size_t w = 0; w < kBlock; ++w) {
                for (std::uint64_t word = bits[w]; word; word &= word - 1)
                    members.push_back(
                        static_cast<std::uint16_t>((start + w) * 64 + static_cast<size_t>(std::countr_zero(word))));
            }
        }
        return;
    }
    members.resize(lightest.Weight());
    for (size_t i = 0; i < members.size(); ++i)
        members[i] = lightest.ArrayAt(i);
    for (size_t v = 1; v < views.size() && !members.empty(); ++v)
        Filter(members, views[v]);
}

ChunkBuilder::ChunkBuilder(ChunkView stored)
{
    if (stored.IsBitmap()) {
        bitmap_.resize(kWords);
        for (size_t w = 0; w < kWords; ++w) {
            bitmap_[w] = stored.BitmapWord(w);
            count_ += static_cast<size_t>(std::popcount(bitmap_[w]));
        }
        // The highest set bit is the last member: if word 3 holds only bit 5, countl_zero is 58
        // and 3 * 64 + 63 - 58 = 197. An all-zero bitmap leaves last_ at -1.
        for (size_t w = kWords; w-- > 0;) {
            if (bitmap_[w]) {
                last_ = static_cast<int>(w * 64 + 63 - static_cast<size_t>(std::countl_zero(bitmap_[w])));
                break;
            }
        }
    } else {
        array_.resize(stored.Weight());
        for (size_t i = 0; i < array_.size(); ++i)
            array_[i] = stored.ArrayAt(i);
        count_ = array_.size();
        if (!array_.empty())
            last_ = array_.back();
    }
}

void ChunkBuilder::Append(std::uint16_t member)
{
    // last_ is an int starting at -1, so that 0 is accepted as the first member.
    if (static_cast<int>(member) <= last_)
        throw std::logic_error("chunk members must be appended in increasing order");
    last_ = member;
    ++count_;
    // An empty bitmap_ marks the array form. The member is pushed before the limit is tested, so
    // ToBitmap carries it over too.
    if (bitmap_.empty()) {
        array_.push_back(member);
        if (array_.size() >= kChunkArrayLimit)
            ToBitmap();
    } else {
        bitmap_[member >> 6] |= 1ull << (member & 63);
    }
}

void ChunkBuilder::AppendAll(const ChunkBuilder& later)
{
    // Members come sorted, so only the first can fail Append's check, before anything was added.
    for (std::uint16_t m : later.Members())
        Append(m);
}

void ChunkBuilder::ToBitmap()
{
    bitmap_.assign(kWords, 0);
    for (std::uint16_t m : array_)
        bitmap_[m >> 6] |= 1ull << (m & 63);
    array_.clear();
    array_.shrink_to_fit();
}

std::string ChunkBuilder::Encode() const
{
    if (!bitmap_.empty())
        return std::string(reinterpret_cast<const char*>(bitmap_.data()), kChunkBitmapBytes);
    // An array grown by Append has at most 1023 members here, 2046 bytes, which cannot be mistaken
    // for a bitmap's size.
    return std::string(reinterpret_cast<const char*>(array_.data()), array_.size() * 2);
}

std::vector<std::uint16_t> ChunkBuilder::Members() const
{
    if (bitmap_.empty())
        return array_;
    std::vector<std::uint16_t> members;
    members.reserve(count_);
    for (size_t w = 0; w < kWords; ++w) {
        for (std::uint64_t bits = bitmap_[w]; bits; bits &= bits - 1)
            members.push_back(static_cast<std::uint16_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
    }
    return members;
}
