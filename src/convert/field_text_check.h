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

// Whether the `length` bytes (at most kQuickCheckMost) hold a NUL or a '<',
// in one look and no call: fitText asked memchr twice for each text, and a
// field's text is a few bytes, on which a call costs more than the look.
// With SSE2 the text is covered by two loads of 16, 8 or 4 bytes, the second
// ending at the text's last byte (and so overlapping the first); shorter
// texts, and machines without SSE2, take a plain loop. No byte outside the
// text is read.
inline bool holdsNulOrLess(const char* bytes, std::size_t length) {
#if defined(__SSE2__)
    constexpr std::size_t kWide = 16;
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kHalf = 4;
    constexpr unsigned kHalvesBits = 0xff;  // the two 4-byte loads' bytes
    if (length >= kWide) {
        __m128i head;
        __m128i tail;
        std::memcpy(&head, bytes, kWide);
        std::memcpy(&tail, bytes + length - kWide, kWide);
        return (nulOrLessBits(head) | nulOrLessBits(tail)) != 0;
    }
    if (length >= kWord) {
        std::int64_t head = 0;
        std::int64_t tail = 0;
        std::memcpy(&head, bytes, kWord);
        std::memcpy(&tail, bytes + length - kWord, kWord);
        return nulOrLessBits(_mm_set_epi64x(tail, head)) != 0;
    }
    if (length >= kHalf) {
        std::int32_t head = 0;
        std::int32_t tail = 0;
        std::memcpy(&head, bytes, kHalf);
        std::memcpy(&tail, bytes + length - kHalf, kHalf);
        return (nulOrLessBits(_mm_set_epi32(0, 0, tail, head)) & kHalvesBits) != 0;
    }
#endif
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\0' || bytes[i] == '<') {
            return true;
        }
    }
    return false;
}
