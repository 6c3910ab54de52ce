// SPDX-License-Identifier: GPL-3.0-or-later
// The heap arena's map of where blocks start and which are marked.
#include "format/heap_block_map.h"

#include <cstdint>

#include "format/address_space.h"

namespace {

constexpr std::size_t kWordBits = 64;
constexpr std::size_t kByteBits = 8;
constexpr std::size_t kGrainsPerUnit = 2;  // an 8-byte unit is two grains

std::uint64_t* starts = nullptr;  // a bit per grain: a block starts there; blockMapSetStart
std::uint64_t* marks = nullptr;   // a bit per 8-byte unit: the block there is marked;
                                  // blockMapMark and blockMapUnmark
std::size_t startBytes = 0;       // the reservations' sizes, for their release
std::size_t markBytes = 0;

std::uint64_t bitOf(std::size_t index) {
    return std::uint64_t{1} << (index % kWordBits);
}

// The first set bit of `bits` from `index` on, below `end`; `end` when none.
std::size_t nextSet(const std::uint64_t* bits, std::size_t index, std::size_t end) {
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

}  // namespace

std::size_t blockMapBytes(std::size_t grains) {
    return grains / kByteBits + grains / kGrainsPerUnit / kByteBits;
}

bool blockMapReserve(std::size_t grains) {
    startBytes = grains / kByteBits;
    markBytes = grains / kGrainsPerUnit / kByteBits;
    starts = static_cast<std::uint64_t*>(reserveAddressSpace(startBytes));
    marks = static_cast<std::uint64_t*>(reserveAddressSpace(markBytes));
    if (starts == nullptr || marks == nullptr) {
        blockMapRelease();
        return false;
    }
    return true;
}

void blockMapRelease() {
    releaseAddressSpace(starts, startBytes);
    releaseAddressSpace(marks, markBytes);
    starts = nullptr;
    marks = nullptr;
}

bool blockMapMakeReady(std::size_t first, std::size_t grains) {
    char* startStep = reinterpret_cast<char*>(starts) + first / kByteBits;
    char* markStep = reinterpret_cast<char*>(marks) + first / kGrainsPerUnit / kByteBits;
    if (!makeUsable(startStep, grains / kByteBits)) {
        return false;
    }
    if (!makeUsable(markStep, grains / kGrainsPerUnit / kByteBits)) {
        makeUnusable(startStep, grains / kByteBits);
        return false;
    }
    return true;
}

void blockMapSetStart(std::size_t grain) {
    starts[grain / kWordBits] |= bitOf(grain);
}

bool blockMapIsStart(std::size_t grain) {
    return (starts[grain / kWordBits] & bitOf(grain)) != 0;
}

std::size_t blockMapNextStart(std::size_t grain, std::size_t end) {
    return nextSet(starts, grain, end);
}

void blockMapMark(std::size_t unit) {
    marks[unit / kWordBits] |= bitOf(unit);
}

bool blockMapUnmark(std::size_t unit) {
    std::uint64_t& word = marks[unit / kWordBits];
    bool marked = (word & bitOf(unit)) != 0;
    word &= ~bitOf(unit);
    return marked;
}

void blockMapPrefetchMark(std::size_t unit) {
    __builtin_prefetch(&marks[unit / kWordBits], 1);
}

std::size_t blockMapNextMarked(std::size_t unit, std::size_t end) {
    return nextSet(marks, unit, end);
}
