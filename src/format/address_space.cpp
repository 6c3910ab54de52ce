// SPDX-License-Identifier: GPL-3.0-or-later
// Reserving address space and making it usable in parts (mmap, mprotect).
#include "format/address_space.h"

#include <sys/mman.h>
#include <sys/resource.h>

std::size_t addressSpaceShare(std::size_t most, std::size_t step) {
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
        space.rlim_cur / 2 < most) {
        most = static_cast<std::size_t>(space.rlim_cur / 2);
    }
    return most / step * step;
}

void* reserveAddressSpace(std::size_t bytes) {
    void* start =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void releaseAddressSpace(void* start, std::size_t bytes) {
    if (start != nullptr) {
        munmap(start, bytes);
    }
}

bool makeUsable(void* start, std::size_t bytes) {
    if (mprotect(start, bytes, PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    // One call instead of a page fault for each page; where the system
    // cannot, the pages come one fault at a time.
    madvise(start, bytes, MADV_POPULATE_WRITE);
    return true;
}

bool makeUsableOnTouch(void* start, std::size_t bytes) {
    return mprotect(start, bytes, PROT_READ | PROT_WRITE) == 0;
}

void makeUnusable(void* start, std::size_t bytes) {
    mprotect(start, bytes, PROT_NONE);
}
