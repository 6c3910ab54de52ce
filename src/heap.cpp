// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: every heap block of the program is taken and returned here.
#include "heap.h"

#include <cstdlib>

namespace {

long failAt = 0;    // which request fails, counted from the last heapFailAt; 0 for none
long requests = 0;  // requests since the last heapFailAt

// Counts one request and tells whether it is the one chosen to fail.
bool requestFails() {
    ++requests;
    return failAt != 0 && requests == failAt;
}

}  // namespace

void* heapAllocate(std::size_t size) {
    if (requestFails()) {
        return nullptr;
    }
    return std::malloc(size);
}

void* heapResize(void* block, std::size_t size) {
    if (requestFails()) {
        return nullptr;
    }
    return std::realloc(block, size);
}

void heapRelease(void* block) {
    std::free(block);
}

void heapFailAt(long n) {
    failAt = n;
    requests = 0;
}

long heapRequests() {
    return requests;
}
