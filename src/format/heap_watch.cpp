// SPDX-License-Identifier: GPL-3.0-or-later
// The exact sizes of a watched arena's blocks and what the memory checker
// is told of them.
#include "format/heap_watch.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "format/address_space.h"
#include "format/memory_checker.h"

namespace {

constexpr std::size_t kUnit = 8;         // the checker's unit: a block's alignment and redzone
constexpr int kLeakStatus = 23;          // exit status of a run that leaked, LeakSanitizer's own
constexpr std::size_t kLeaksShown = 20;  // leaked blocks described at exit
constexpr std::size_t kBytesShown = 32;  // bytes shown of each

char* arenaStart = nullptr;      // the arena watched; watchReserve
std::uint16_t* sizes = nullptr;  // per unit of the arena: 1 + the size asked for of the block
                                 // in use that starts there, 0 elsewhere; watchReserve,
                                 // watchTaken, watchResized and watchReleased
std::size_t readyUnits = 0;      // units of `sizes` usable from the start; watchMakeReady
std::size_t bytesInUse = 0;      // bytes asked for by the blocks in use

// The entry of `sizes` for `block`, null when it is not on a unit's boundary.
std::uint16_t* sizeEntry(const void* block) {
    auto offset = static_cast<std::size_t>(static_cast<const char*>(block) - arenaStart);
    return offset % kUnit == 0 ? &sizes[offset / kUnit] : nullptr;
}

// A block's room: its size in whole units, at least one.
std::size_t roomOf(std::size_t size) {
    return size == 0 ? kUnit : (size + kUnit - 1) / kUnit * kUnit;
}

// Describes a leaked block: its size, address and first bytes.
void describeLeak(const unsigned char* block, std::size_t size) {
    std::fprintf(stderr, "  %zu bytes at %p:", size, static_cast<const void*>(block));
    for (std::size_t i = 0; i < size && i < kBytesShown; ++i) {
        std::fprintf(stderr, " %02x", block[i]);
    }
    std::fprintf(stderr, size > kBytesShown ? " ...\n" : "\n");
}

// LeakSanitizer sees malloc's blocks only: a block of the arena still in use
// when the program ends is reported here, and the run fails as a leak fails
// it. It runs after the destructors of the program's static objects, which
// may release blocks.
__attribute__((destructor)) void reportBlocksLeftInUse() {
    if (sizes == nullptr || !memoryCheckerMissesArenaLeaks()) {
        return;
    }
    std::size_t left = 0;
    for (std::size_t unit = 0; unit < readyUnits; ++unit) {
        if (sizes[unit] == 0) {
            continue;
        }
        if (left == 0) {
            std::fprintf(stderr, "heap: blocks of the arena still in use at exit:\n");
        }
        if (++left <= kLeaksShown) {
            describeLeak(reinterpret_cast<unsigned char*>(arenaStart + unit * kUnit),
                         sizes[unit] - 1U);
        }
    }
    if (left != 0) {
        std::fprintf(stderr, "heap: %zu blocks leaked\n", left);
        std::fflush(nullptr);  // _exit would drop the program's buffered output
        _exit(kLeakStatus);
    }
}

}  // namespace

std::size_t watchBytesFor(std::size_t bytes) {
    return bytes / kUnit * sizeof(std::uint16_t);
}

bool watchReserve(char* arena, std::size_t bytes) {
    sizes = static_cast<std::uint16_t*>(reserveAddressSpace(watchBytesFor(bytes)));
    arenaStart = sizes != nullptr ? arena : nullptr;
    return sizes != nullptr;
}

bool watchMakeReady(std::size_t offset, std::size_t bytes) {
    if (!makeUsable(sizes + offset / kUnit, watchBytesFor(bytes))) {
        return false;
    }
    checkerHide(arenaStart + offset, bytes);
    readyUnits = (offset + bytes) / kUnit;
    return true;
}

void watchTaken(void* block, std::size_t size) {
    *sizeEntry(block) = static_cast<std::uint16_t>(size + 1);
    bytesInUse += size;
    checkerBlockTaken(block, size, kUnit);
}

void watchResized(void* block, std::size_t size) {
    std::uint16_t& exact = *sizeEntry(block);
    std::size_t held = exact - 1U;
    exact = static_cast<std::uint16_t>(size + 1);
    bytesInUse = bytesInUse - held + size;
    checkerBlockResized(block, held, size, roomOf(size), kUnit);
}

std::size_t watchReleased(void* block) {
    std::uint16_t* exact = sizeEntry(block);
    if (exact == nullptr || *exact == 0) {
        std::fprintf(stderr, "heap: release of %p, which is no block in use\n", block);
        std::abort();
    }
    std::size_t size = *exact - 1U;
    *exact = 0;
    bytesInUse -= size;
    checkerBlockReleased(block, roomOf(size), kUnit);
    return size;
}

bool watchSize(const void* block, std::size_t* size) {
    const std::uint16_t* exact = sizeEntry(block);
    if (exact == nullptr || *exact == 0) {
        return false;
    }
    *size = *exact - 1U;
    return true;
}

std::size_t watchBytesInUse() {
    return bytesInUse;
}
