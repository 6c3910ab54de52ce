// SPDX-License-Identifier: GPL-3.0-or-later
// Address space reserved without access and made usable a part at a time,
// for the heap's arena: a reservation costs nothing where the system counts
// what is committed, until a part of it is made usable.
#pragma once

#include <cstddef>

// The most a reservation may take: `most`, or half the address space the
// process may have when that is less, in whole `step`s.
std::size_t addressSpaceShare(std::size_t most, std::size_t step);
// Reserves `bytes` of address space that nothing may touch; null when they
// cannot be had.
void* reserveAddressSpace(std::size_t bytes);
// Gives back a reservation; null does nothing.
void releaseAddressSpace(void* start, std::size_t bytes);
// Makes `bytes` at `start`, inside a reservation, readable and writable and
// asks for their pages at once; false when the system will not.
bool makeUsable(void* start, std::size_t bytes);
// The same, its pages coming only as they are first touched.
bool makeUsableOnTouch(void* start, std::size_t bytes);
// Takes the access of `bytes` at `start` away again.
void makeUnusable(void* start, std::size_t bytes);
