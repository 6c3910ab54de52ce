// SPDX-License-Identifier: GPL-3.0-or-later
// What the memory checkers are told of the heap's arena, so that they check
// its blocks as they check malloc's: AddressSanitizer where the build has it,
// valgrind's memcheck where the program runs under valgrind and the build
// found valgrind's header. Each call does nothing where no checker watches.
#pragma once

#include <cstddef>

// Whether a checker watches the program's memory.
bool memoryCheckerWatches();
// Whether the checker's leak report leaves the arena out, as LeakSanitizer,
// which knows malloc's blocks only, does: the heap then reports the blocks
// still in use at exit itself.
bool memoryCheckerMissesArenaLeaks();

// A block handed out, `size` bytes of it usable.
void checkerBlockTaken(void* block, std::size_t size, std::size_t redzone);
// A block kept in place from `held` bytes to `size`; `span` is the whole of
// its room.
void checkerBlockResized(void* block, std::size_t held, std::size_t size, std::size_t span,
                         std::size_t redzone);
// A block given back, `span` bytes of room in all; nothing may touch them.
void checkerBlockReleased(void* block, std::size_t span, std::size_t redzone);
// Memory that no block owns: nothing may touch it.
void checkerHide(const void* start, std::size_t bytes);
// Memory that the heap itself reads and writes for a while, hidden again after.
void checkerShow(const void* start, std::size_t bytes);
