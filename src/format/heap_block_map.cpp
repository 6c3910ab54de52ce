// SPDX-License-Identifier: GPL-3.0-or-later
// Reserving the heap arena's map and making it usable a step at a time.
#include "format/heap_block_map.h"

#include "format/address_space.h"

namespace {

// Sizes the three bit arrays of the map, reserves them as address space and opens them a step at a
// time. Reserving and opening each succeed for all three arrays or undo what they had done. The
// same divisions give sizes and offsets, so grain counts must divide evenly by 16 or bits are
// lost.
constexpr std::size_t kByteBits = 8;
constexpr std::size_t kGrainsPerUnit = 2;  // an 8-byte unit is two grains

std::size_t startBytes(std::size_t grains) {
    return grains / kByteBits;
}

std::size_t markBytes(std::size_t grains) {
    return grains / kGrainsPerUnit / kByteBits;
}

}  // namespace

std::size_t blockMapBytes(std::size_t grains) {
    // One arena step of 524288 grains takes 65536 bytes for each of the two per-grain arrays and
    // 32768 for the marks, 163840 in all.
    return 2 * startBytes(grains) + markBytes(grains);
}

bool blockMapReserve(BlockMap* map, std::size_t grains) {
    map->starts = static_cast<std::uint64_t*>(reserveAddressSpace(startBytes(grains)));
    map->marks = static_cast<std::uint64_t*>(reserveAddressSpace(markBytes(grains)));
    map->unlisted = static_cast<std::uint64_t*>(reserveAddressSpace(startBytes(grains)));
    if (map->starts == nullptr || map->marks == nullptr || map->unlisted == nullptr) {
        blockMapRelease(map, grains);
        return false;
    }
    return true;
}

void blockMapRelease(BlockMap* map, std::size_t grains) {
    releaseAddressSpace(map->starts, startBytes(grains));
    releaseAddressSpace(map->marks, markBytes(grains));
    releaseAddressSpace(map->unlisted, startBytes(grains));
    *map = BlockMap{nullptr, nullptr, nullptr};
}

bool blockMapMakeReady(const BlockMap& map, std::size_t first, std::size_t grains) {
    char* startStep = reinterpret_cast<char*>(map.starts) + startBytes(first);
    char* markStep = reinterpret_cast<char*>(map.marks) + markBytes(first);
    char* unlistedStep = reinterpret_cast<char*>(map.unlisted) + startBytes(first);
    if (!makeUsable(startStep, startBytes(grains))) {
        return false;
    }
    if (!makeUsable(markStep, markBytes(grains))) {
        makeUnusable(startStep, startBytes(grains));
        return false;
    }
    // Comes last, so a failure here has both earlier steps to close again, while a failure of the
    // marks has only the starts.
    if (!makeUsableOnTouch(unlistedStep, startBytes(grains))) {
        makeUnusable(startStep, startBytes(grains));
        makeUnusable(markStep, markBytes(grains));
        return false;
    }
    return true;
}
