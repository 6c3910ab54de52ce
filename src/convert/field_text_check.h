// SPDX-License-Identifier: GPL-3.0-or-later
// The quick look at a field's text for the two bytes the contacts file cannot
// carry in a text: a NUL and '<'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The longest text holdsNulOrLess looks at.
constexpr std::size_t kQuickCheckMost = 32;

#if defined(__SSE2__)
// A bit for each byte of `run` that is a NUL or '<'.
inline unsigned nulOrLessBits(__m128i run) {
    __m128i nul = _mm_cmpeq_epi8(run, _mm_setzero_si128());
    __m128i less = _mm_cmpeq_epi8(run, _mm_set1_epi8('<'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(nul, less)));
}
#endif

// Whether any of the `length` bytes is one that `marks` sets a bit for
// (`marks` gives a bit for each of 16 bytes at once) or, without SSE2, one
// that `marked` is true of; in line and without a call. With SSE2 a text of
// up to 32 bytes is covered by two loads of 16, 8 or 4 bytes, the second
// ending at the text's last byte (and so overlapping the first), and a
// longer one by loads of 16 and a last one that ends at its end; shorter
// texts, and machines without SSE2, take a plain loop. No byte outside the
// text is read.
template <typename Marks, typename Marked>
inline bool holdsMarkedByte(const char* bytes, std::size_t length, Marks marks, Marked marked) {
#if defined(__SSE2__)
    constexpr std::size_t kWide = 16;
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kHalf = 4;
    constexpr unsigned kHalvesBits = 0xff;  // the two 4-byte loads' bytes
    if (length >= kWide) {
        __m128i run;
        for (std::size_t at = 0; at + kWide < length; at += kWide) {
            std::memcpy(&run, bytes + at, kWide);
            if (marks(run) != 0) {
                return true;
            }
        }
        std::memcpy(&run, bytes + length - kWide, kWide);
        return marks(run) != 0;
    }
    if (length >= kWord) {
        std::int64_t head = 0;
        std::int64_t tail = 0;
        std::memcpy(&head, bytes, kWord);
        std::memcpy(&tail, bytes + length - kWord, kWord);
        return marks(_mm_set_epi64x(tail, head)) != 0;
    }
    if (length >= kHalf) {
        std::int32_t head = 0;
        std::int32_t tail = 0;
        std::memcpy(&head, bytes, kHalf);
        std::memcpy(&tail, bytes + length - kHalf, kHalf);
        return (marks(_mm_set_epi32(0, 0, tail, head)) & kHalvesBits) != 0;
    }
#else
    static_cast<void>(marks);
#endif
    for (std::size_t i = 0; i < length; ++i) {
        if (marked(bytes[i])) {
            return true;
        }
    }
    return false;
}

// Whether the `length` bytes (at most kQuickCheckMost) hold a NUL or a '<',
// in one look and no call: fitText asked memchr twice for each text, and a
// field's text is a few bytes, on which a call costs more than the look.
inline bool holdsNulOrLess(const char* bytes, std::size_t length) {
#if defined(__SSE2__)
    auto marks = [](__m128i run) { return nulOrLessBits(run); };
#else
    auto marks = [](int) { return 0U; };
#endif
    return holdsMarkedByte(bytes, length, marks,
                           [](char byte) { return byte == '\0' || byte == '<'; });
}
