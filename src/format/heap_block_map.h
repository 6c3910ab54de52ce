// SPDX-License-Identifier: GPL-3.0-or-later
// The heap arena's map: a bit per grain where a block starts, a bit per 8
// bytes for the mark of a listed contact, and a bit per grain for a block
// released and not yet on the list of its size. Bits where a byte a grain
// was kept before: the map of a large list is a sixteenth of its arena, not
// an eighth, and a block's size is the distance to the next start.
//
// Grains and 8-byte units are counted from the arena's start. The map is
// reserved with the arena and made usable in the same steps; nothing reads it
// past the grains made usable. The bits are read and written inline: the
// seam does so at every request and release. The released bits are the one
// part whose memory is not asked for at once: a program that never releases
// much never touches it.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlockMap {
    std::uint64_t* starts;    // a bit per grain: a block starts there
    std::uint64_t* marks;     // a bit per 8-byte unit: the block that starts there is marked
    std::uint64_t* unlisted;  // a bit per grain: the block there is released, on no list yet
};

// The bytes of address space the map of `grains` grains takes.
std::size_t blockMapBytes(std::size_t grains);
// Reserves the map of `grains` grains, none of it usable yet; false, and
// nothing kept, when the address space cannot be had.
bool blockMapReserve(BlockMap* map, std::size_t grains);
// Gives back a reservation of `grains` grains.
void blockMapRelease(BlockMap* map, std::size_t grains);
// Makes the map of `grains` grains from `first` usable, both counts whole
// steps of the arena; false when the system will not.
bool blockMapMakeReady(const BlockMap& map, std::size_t first, std::size_t grains);

namespace blockmap {

constexpr std::size_t kWordBits = 64;

inline std::uint64_t bitOf(std::size_t index) {
    return std::uint64_t{1} << (index % kWordBits);
}

// The first set bit of `bits` from `index` on, below `end`; `end` when none.
inline std::size_t nextSet(const std::uint64_t* bits, std::size_t index, std::size_t end) {
    if (index >= end) {
        return end;  // the word of `end` may not be usable yet
    }
    std::size_t word = index / kWordBits;
    std::uint64_t found = bits[word] & (~std::uint64_t{0} << (index % kWordBits));
    while (found == 0) {
        if (++word * kWordBits >= end) {
            return end;
        }
        found = bits[word];
    }
    std::size_t at = word * kWordBits + static_cast<std::size_t>(__builtin_ctzll(found));
    return at < end ? at : end;
}

}  // namespace blockmap

// Notes a block starting at `grain`: a start stays for good, since a
// released block is only ever reused for a block of its own size.
inline void blockMapSetStart(const BlockMap& map, std::size_t grain) {
    map.starts[grain / blockmap::kWordBits] |= blockmap::bitOf(grain);
}

// The first grain from `grain` on, below `end`, where a block starts; `end`
// when none does.
inline std::size_t blockMapNextStart(const BlockMap& map, std::size_t grain, std::size_t end) {
    return blockmap::nextSet(map.starts, grain, end);
}

// Marks the block that starts at the 8-byte `unit`.
inline void blockMapMark(const BlockMap& map, std::size_t unit) {
    map.marks[unit / blockmap::kWordBits] |= blockmap::bitOf(unit);
}

// Takes the mark of `unit` off and tells whether there was one.
inline bool blockMapUnmark(const BlockMap& map, std::size_t unit) {
    std::uint64_t& word = map.marks[unit / blockmap::kWordBits];
    bool marked = (word & blockmap::bitOf(unit)) != 0;
    word &= ~blockmap::bitOf(unit);
    return marked;
}

// Takes the mark of `unit` off when `clear` is set, and writes the same word
// back unchanged when not: no branch on `clear`, which for a stream of
// released blocks at odd and even grains could not be guessed.
inline void blockMapUnmarkIf(const BlockMap& map, std::size_t unit, bool clear) {
    map.marks[unit / blockmap::kWordBits] &=
        ~(std::uint64_t{clear} << (unit % blockmap::kWordBits));
}

// Asks for the memory where the mark of `unit` is kept.
inline void blockMapPrefetchMark(const BlockMap& map, std::size_t unit) {
    __builtin_prefetch(&map.marks[unit / blockmap::kWordBits], 1);
}

// The first marked unit from `unit` on, below `end`; `end` when none is.
inline std::size_t blockMapNextMarked(const BlockMap& map, std::size_t unit, std::size_t end) {
    return blockmap::nextSet(map.marks, unit, end);
}

// Notes the block at `grain` released and on no list.
inline void blockMapSetUnlisted(const BlockMap& map, std::size_t grain) {
    map.unlisted[grain / blockmap::kWordBits] |= blockmap::bitOf(grain);
}

// Whether the block at `grain` is released and on no list.
inline bool blockMapIsUnlisted(const BlockMap& map, std::size_t grain) {
    return (map.unlisted[grain / blockmap::kWordBits] & blockmap::bitOf(grain)) != 0;
}

inline void blockMapClearUnlisted(const BlockMap& map, std::size_t grain) {
    map.unlisted[grain / blockmap::kWordBits] &= ~blockmap::bitOf(grain);
}

// The first grain from `grain` on, below `end`, of a block released and on
// no list; `end` when there is none.
inline std::size_t blockMapNextUnlisted(const BlockMap& map, std::size_t grain, std::size_t end) {
    return blockmap::nextSet(map.unlisted, grain, end);
}
