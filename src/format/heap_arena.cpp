// SPDX-License-Identifier: GPL-3.0-or-later
// The heap's arena reserved and made ready a step at a time.
#include "format/heap_arena.h"

#include "format/address_space.h"
#include "format/heap_watch.h"
#include "format/memory_checker.h"

// The arena, its map and, when watched, its blocks' exact sizes are reserved
// together, in the share of the address space that leaves room for all three.
bool arenaReserve(BlockMap* map, ArenaSpace* space) {
    bool watch = memoryCheckerWatches();
    std::size_t perStep =
        kArenaStep + blockMapBytes(kArenaStepGrains) + (watch ? watchBytesFor(kArenaStep) : 0);
    std::size_t bytes = addressSpaceShare(kArenaMostBytes, kArenaStep) / perStep * kArenaStep;
    if (bytes == 0) {
        return false;
    }
    void* start = reserveAddressSpace(bytes);
    if (start == nullptr) {
        return false;
    }
    if (!blockMapReserve(map, bytes / kArenaGrain)) {
        releaseAddressSpace(start, bytes);
        return false;
    }
    if (watch && !watchReserve(static_cast<char*>(start), bytes)) {
        blockMapRelease(map, bytes / kArenaGrain);
        releaseAddressSpace(start, bytes);
        return false;
    }
    space->start = static_cast<char*>(start);
    space->grains = bytes / kArenaGrain;
    space->watched = watch;
    return true;
}

bool arenaMakeReady(const BlockMap& map, const ArenaSpace& space, std::size_t first) {
    char* step = space.start + first * kArenaGrain;
    if (!makeUsable(step, kArenaStep)) {
        return false;
    }
    // On a failure the map's step stays usable, and is made so again.
    if (!blockMapMakeReady(map, first, kArenaStepGrains) ||
        (space.watched && !watchMakeReady(first * kArenaGrain, kArenaStep))) {
        makeUnusable(step, kArenaStep);
        return false;
    }
    return true;
}
