// SPDX-License-Identifier: GPL-3.0-or-later
// The heap arena's map: a bit per grain where a block starts, and a bit per
// 8 bytes for the mark of a listed contact. Two bits where a byte a grain was
// kept before: the map of a large list is a thirty-second of its arena, not
// an eighth, and a block's size is the distance to the next start.
//
// Grains and 8-byte units are counted from the arena's start. The map is
// reserved with the arena and made usable in the same steps; nothing reads it
// past the grains made usable.
#pragma once

#include <cstddef>

// The bytes of address space the map of `grains` grains takes.
std::size_t blockMapBytes(std::size_t grains);
// Reserves the map of `grains` grains, none of it usable yet; false when the
// address space cannot be had.
bool blockMapReserve(std::size_t grains);
// Gives back the reservation.
void blockMapRelease();
// Makes the map of `grains` grains from `first` usable, both counts whole
// steps of the arena; false when the system will not.
bool blockMapMakeReady(std::size_t first, std::size_t grains);

// Notes a block starting at `grain`: a start stays for good, since a
// released block is only ever reused for a block of its own size.
void blockMapSetStart(std::size_t grain);
bool blockMapIsStart(std::size_t grain);
// The first grain from `grain` on, below `end`, where a block starts; `end`
// when none does.
std::size_t blockMapNextStart(std::size_t grain, std::size_t end);

// The mark of the block that starts at the 8-byte `unit`.
void blockMapMark(std::size_t unit);
// Takes the mark off and tells whether there was one.
bool blockMapUnmark(std::size_t unit);
// Asks for the memory where the mark of `unit` is kept.
void blockMapPrefetchMark(std::size_t unit);
// The first marked unit from `unit` on, below `end`; `end` when none is.
std::size_t blockMapNextMarked(std::size_t unit, std::size_t end);
