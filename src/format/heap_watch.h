// SPDX-License-Identifier: GPL-3.0-or-later
// The heap arena under a memory checker (AddressSanitizer, valgrind): the
// exact size of each block in use, which the checker is told of as it knows
// malloc's, and the report of the blocks still in use at exit where the
// checker's own leak report leaves the arena out.
//
// A watched block starts on an 8-byte boundary, the checker's unit, and its
// room is its size in whole units, at least one; the unit after that room is
// its redzone, which no one may touch.
#pragma once

#include <cstddef>

// The bytes of address space the sizes of an arena of `bytes` take.
std::size_t watchBytesFor(std::size_t bytes);
// Reserves the sizes of the arena of `bytes` at `arena`; false when the
// address space cannot be had.
bool watchReserve(char* arena, std::size_t bytes);
// Makes the sizes of `bytes` of the arena from `offset` usable and hides
// that memory from everyone until blocks are carved from it; false when the
// system will not.
bool watchMakeReady(std::size_t offset, std::size_t bytes);

// A block of `size` bytes handed out.
void watchTaken(void* block, std::size_t size);
// A block in use that keeps its place and now holds `size` bytes.
void watchResized(void* block, std::size_t size);
// A block given back: its size asked for. A block that is not in use is
// reported and ends the program, as malloc's checkers do.
std::size_t watchReleased(void* block);
// The size asked for of the block in use at `block`; false when none is.
bool watchSize(const void* block, std::size_t* size);
// The bytes asked for by the blocks in use.
std::size_t watchBytesInUse();
