// SPDX-License-Identifier: GPL-3.0-or-later
// The one seam through which the program takes and returns heap memory.
//
// Every record, text, attribute array, stack node and index node is allocated
// here, so that a test can make the n-th allocation fail and watch the
// program's answer to it. Small blocks are carved from one large reserved
// stretch of memory in size classes, larger ones come from malloc. Under
// AddressSanitizer or valgrind the checker is told of every block, so that
// it checks those of the arena as it checks malloc's.
#pragma once

#include <cstddef>
#include <new>

// The most alignment a block needs: that of the pointers and integers the
// program stores. A block whose size is a multiple of it is aligned to it,
// any other to at least 4 bytes (the arena carves in 4-byte grains). So an
// array of a type aligned to at most this is always aligned enough: its size
// is a multiple of the type's alignment.
constexpr std::size_t kHeapAlignment = 8;

// Allocates `size` bytes; null when the memory cannot be had.
void* heapAllocate(std::size_t size);
// Resizes `block` (null allocates) to `size` bytes, keeping its contents up to
// the smaller size; null on failure, and `block` is then left as it was.
void* heapResize(void* block, std::size_t size);
// Returns a block taken from heapAllocate or heapResize; null does nothing.
void heapRelease(void* block);

// The mark of a listed contact, which the ordered list alone sets and takes
// off, so that its release can visit its contacts in memory order. The list
// keeps its own count of marked contacts and uses the visit only while that
// count is its size. heapMarkListed marks a contact's block and tells whether
// it could: only blocks of the arena aligned to kHeapAlignment (as a record
// always is) carry marks. heapUnmarkListed takes the mark off and tells
// whether there was one. A released block keeps its mark until it joins the
// list of its size, before it is handed out again; the visit passes over it.
bool heapMarkListed(void* block);
bool heapUnmarkListed(void* block);
// Asks for the memory where a contact's mark is kept, ahead of marking it.
void heapPrefetchListedMark(const void* block);
// Calls `visit` on every marked contact not released, in the order of their
// addresses, the mark taken off first; `visit` may release blocks, the one it
// is given too.
void heapVisitListed(void (*visit)(void* block));

// The number of blocks taken and not yet released.
long heapBlocksInUse();

// Test seam: the `n`-th allocation or resize from now on fails (1 is the very
// next one); 0 makes none fail. Counting restarts at each call.
void heapFailAt(long n);
// The number of allocations and resizes asked for since the last heapFailAt.
long heapRequests();
// Test seam: while `limit` blocks are in use, every allocation and resize
// fails, as when memory has run out; 0 sets no limit.
void heapLimitBlocks(long limit);
// Test seam where a memory checker watches the heap (AddressSanitizer,
// valgrind), which then knows the exact sizes of the arena's blocks:
// heapWatchedSize gives the size asked for of `block` and tells whether it
// is a block of the arena in use there; heapWatchedBytes gives the bytes
// asked for by the arena's blocks in use (0 where no checker watches).
bool heapWatchedSize(const void* block, std::size_t* size);
std::size_t heapWatchedBytes();

// Standard-library allocator over the seam, for the list's index. It throws
// std::bad_alloc on failure, which the one place that grows the index catches.
template <typename T>
struct HeapAllocator {
    using value_type = T;
    HeapAllocator() = default;
    template <typename U>
    explicit HeapAllocator(const HeapAllocator<U>& /*other*/) {}
    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= kHeapAlignment, "the seam's blocks are not aligned enough");
        void* block = heapAllocate(count * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t /*count*/) { heapRelease(block); }
    template <typename U>
    bool operator==(const HeapAllocator<U>& /*other*/) const {
        return true;
    }
    template <typename U>
    bool operator!=(const HeapAllocator<U>& /*other*/) const {
        return false;
    }
};
