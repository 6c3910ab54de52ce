// SPDX-License-Identifier: GPL-3.0-or-later
// Copying the short texts of a contact: names and values of a few bytes each,
// which the loader copies into their blocks and the writers into their lines.
#pragma once

#include <cstddef>
#include <cstring>

// The longest text copyShort copies.
constexpr std::size_t kShortCopyMost = 32;

// Copies `length` bytes, at most kShortCopyMost, from `from` to `to` (the two
// apart): two moves of the largest fixed size that fits, 16, 8 or 4 bytes,
// the second ending at the last byte. No call of memcpy for a few bytes, and
// no byte past `length` written (a text's block is exactly its bytes and NUL).
inline void copyShort(char* to, const char* from, std::size_t length) {
    constexpr std::size_t kWide = 16;
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kHalf = 4;
    if (length >= kWide) {
        std::memcpy(to, from, kWide);
        std::memcpy(to + length - kWide, from + length - kWide, kWide);
    } else if (length >= kWord) {
        std::memcpy(to, from, kWord);
        std::memcpy(to + length - kWord, from + length - kWord, kWord);
    } else if (length >= kHalf) {
        std::memcpy(to, from, kHalf);
        std::memcpy(to + length - kHalf, from + length - kHalf, kHalf);
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    }
}
