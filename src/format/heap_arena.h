// SPDX-License-Identifier: GPL-3.0-or-later
// The heap's arena as address space: one stretch reserved at the first
// request without access, with its map and, under a memory checker, its
// blocks' exact sizes, and made usable a step at a time as blocks are carved
// from it, so that an idle program is charged for none of it where the
// system counts what is committed.
#pragma once

#include <cstddef>

#include "format/heap_block_map.h"

constexpr std::size_t kArenaGrain = 4;                         // arena blocks are multiples of this
constexpr std::size_t kArenaMostBytes = std::size_t{1} << 33;  // address space reserved: 8 GiB
constexpr std::size_t kArenaStep = std::size_t{1} << 21;       // arena bytes made ready at a time
constexpr std::size_t kArenaStepGrains = kArenaStep / kArenaGrain;

// What arenaReserve reserved.
struct ArenaSpace {
    char* start = nullptr;   // the arena's first byte
    std::size_t grains = 0;  // its size in grains
    bool watched = false;    // a memory checker watches it
};

// Reserves the arena (at most half the address space the process may have),
// its map into `map` and, when a memory checker watches, its blocks' exact
// sizes, none of it usable yet; false, with nothing kept, when any of them
// cannot be had.
bool arenaReserve(BlockMap* map, ArenaSpace* space);
// Makes the step of the arena from grain `first` usable, with its map (and
// exact sizes, when watched); false when the system will not, as when it
// counts committed memory and has no more.
bool arenaMakeReady(const BlockMap& map, const ArenaSpace& space, std::size_t first);
