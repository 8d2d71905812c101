#pragma once
// A set of UTF-16 code units and the search for the next member in a text. Most of a page is
// characters the scanner passes over; with up to eight ASCII members (what the scanner looks
// for) the search tests eight characters of the text at a time.
#include <QtGlobal>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class HtmlCharacterSet {
public:
    HtmlCharacterSet() { ascii_.fill(false); }
    HtmlCharacterSet(std::initializer_list<char16_t> members) : HtmlCharacterSet()
    {
        for (const char16_t c : members)
            Add(c);
    }

    void Add(char16_t c)
    {
        if (c >= 128) {
            nonAscii_ = true;
            return;
        }
        if (ascii_[c])
            return;
        ascii_[c] = true;
#if defined(__SSE2__)
        // The slots after the members repeat a member, so that every slot can be compared.
        for (int k = count_; k < kVectorMembers; ++k)
            wanted_[k] = _mm_set1_epi16(short(c));
#endif
        ++count_;
    }
    // Every code unit from 128 up is a member.
    void AddNonAscii()
    {
        nonAscii_ = true;
    }

    bool Contains(char16_t c) const
    {
        return c < 128 ? ascii_[c] : nonAscii_;
    }

    // Index of the first member in text[from, end), or end.
    qsizetype FindFrom(const char16_t* text, qsizetype from, qsizetype end) const
    {
#if defined(__SSE2__)
        if (!nonAscii_ && count_ <= kVectorMembers) {
            if (count_ == 0)
                return end;
            for (; from + 8 <= end; from += 8) {
                if (const unsigned mask = Hits(Load(text + from)))
                    return from + (__builtin_ctz(mask) >> 1);
            }
            // The last few characters: the eight that end the text, less those already passed.
            if (from < end && end >= 8) {
                const unsigned passed = unsigned(from - (end - 8));
                if (const unsigned mask = Hits(Load(text + end - 8)) >> (2 * passed))
                    return from + (__builtin_ctz(mask) >> 1);
                return end;
            }
        }
#endif
        while (from < end && !Contains(text[from]))
            ++from;
        return from;
    }

private:
    static constexpr int kVectorMembers = 8;
#if defined(__SSE2__)
    static __m128i Load(const char16_t* at)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    __m128i Equal(__m128i chunk, int slot) const
    {
        return _mm_cmpeq_epi16(chunk, wanted_[slot]);
    }
    // Two bits for each of the eight characters that is a member.
    unsigned Hits(__m128i chunk) const
    {
        __m128i hit = _mm_or_si128(_mm_or_si128(Equal(chunk, 0), Equal(chunk, 1)),
                                   _mm_or_si128(Equal(chunk, 2), Equal(chunk, 3)));
        if (count_ > 4) {
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(Equal(chunk, 4), Equal(chunk, 5)),
                                                 _mm_or_si128(Equal(chunk, 6), Equal(chunk, 7))));
        }
        return unsigned(_mm_movemask_epi8(hit));
    }
    // Each ASCII member in every lane of one vector; the slots after the members repeat one.
    __m128i wanted_[kVectorMembers] = {};
#endif
    std::array<bool, 128> ascii_;
    int count_ = 0; // ASCII members
    bool nonAscii_ = false;
};
