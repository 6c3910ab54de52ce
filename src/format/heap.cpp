// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: every heap block of the program is taken and returned here.
#include "format/heap.h"

#include <sys/mman.h>
#include <valgrind/valgrind.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Present only when the program runs with AddressSanitizer, whose checks
// need every block to come from its own malloc.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace {

// The records, texts and index nodes of a large list are millions of small
// blocks. They come from the arena: one stretch of address space, reserved
// at the first request and backed by memory only where it is touched. A
// block is carved from its end in whole grains, next to the block carved
// before it, so that a contact's texts and record lie together in the order
// the loader made them. A released block waits on the list of its size for
// the next request of that size. Larger blocks come from malloc.
//
// A block of the arena can also carry a mark, for a walk over the marked
// blocks in the order they lie in memory: releasing a large list that way
// reads the arena from start to end, where following the list's own links
// would jump all over it.
constexpr std::size_t kGrain = kHeapAlignment;                // arena blocks are multiples of this
constexpr std::size_t kLargestPooled = 512;                   // larger requests go to malloc
constexpr std::size_t kClassCount = kLargestPooled / kGrain;  // block sizes: 1 to 64 grains
constexpr std::size_t kArenaBytes = std::size_t{1} << 33;     // address space reserved: 8 GiB
constexpr std::size_t kGrainCount = kArenaBytes / kGrain;     // grains the arena can hold
constexpr unsigned char kSizeBits = 0x7F;  // a block's grain mark: its size in grains...
constexpr unsigned char kMarkBit = 0x80;   // ...and whether heapMarkListed marked it
static_assert(kClassCount <= kSizeBits, "a block's size must fit beside its mark");

constexpr std::size_t kPendingCount = 256;                // released blocks settled together
constexpr std::size_t kReadyStep = std::size_t{1} << 21;  // arena bytes made ready at a time

// A released arena block, linked to the next one of its size.
struct FreeBlock {
    FreeBlock* next;
};

// Where blocks come from, chosen at the first request.
enum class Source { kUnchosen, kArena, kMalloc };

long failAt = 0;      // which request fails, counted from the last heapFailAt; 0 for none
long requests = 0;    // requests since the last heapFailAt
long inUse = 0;       // blocks taken and not yet released; take and heapRelease
long blockLimit = 0;  // blocks in use at which every request fails; 0 for no limit
Source source = Source::kUnchosen;  // set once, by chooseSource
char* arena = nullptr;              // start of the arena, set by chooseSource
unsigned char* grains = nullptr;    // per grain of the arena: the size in grains of the block
                                    // that starts there and its mark, 0 elsewhere; written
                                    // by carve, heapMarkListed, heapUnmarkListed and settle
std::size_t carved = 0;             // grains carved so far, from the arena's start; carve
std::size_t ready = 0;              // arena bytes made ready from its start; makeReady
FreeBlock* released[kClassCount + 1] = {};  // released blocks by size in grains; takeSmall
                                            // and settle
void* pending[kPendingCount] = {};          // released blocks not yet on their lists;
                                            // heapRelease adds, settle empties
std::size_t pendingCount = 0;               // entries in `pending`

// Counts one request and tells whether it fails: the one chosen, or any
// made while the limit's number of blocks is in use.
bool requestFails() {
    ++requests;
    return (failAt != 0 && requests == failAt) || (blockLimit != 0 && inUse >= blockLimit);
}

// Reserves `bytes` of address space that become memory as they are touched;
// null when they cannot be had.
void* reserve(std::size_t bytes) {
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED) {
        return nullptr;
    }
    return start;
}

// Memory checkers (valgrind, AddressSanitizer) watch malloc's blocks, not
// the arena's: under them every block comes from malloc, as does every block
// when the address space cannot be reserved.
void chooseSource() {
    source = Source::kMalloc;
    if (RUNNING_ON_VALGRIND != 0 || __asan_address_is_poisoned != nullptr) {
        return;
    }
    void* space = reserve(kArenaBytes);
    void* marks = reserve(kGrainCount);
    if (space == nullptr || marks == nullptr) {
        return;  // the reservation that was made stays unused
    }
    arena = static_cast<char*>(space);
    grains = static_cast<unsigned char*>(marks);
    source = Source::kArena;
}

bool inArena(const void* block) {
    auto address = reinterpret_cast<std::uintptr_t>(block);
    auto start = reinterpret_cast<std::uintptr_t>(arena);
    return arena != nullptr && address >= start && address - start < kArenaBytes;
}

std::size_t grainOf(const void* block) {
    return static_cast<std::size_t>(static_cast<const char*>(block) - arena) / kGrain;
}

// The size class of a request: whole grains, at least one.
std::size_t classOf(std::size_t size) {
    return size == 0 ? 1 : (size + kGrain - 1) / kGrain;
}

// Gives the arena's next step, and its grains' marks, their memory at once:
// one call instead of a page fault for each page of a growing list. Where the
// system cannot, the pages come one fault at a time as before.
void makeReady() {
    madvise(arena + ready, kReadyStep, MADV_POPULATE_WRITE);
    madvise(grains + ready / kGrain, kReadyStep / kGrain, MADV_POPULATE_WRITE);
    ready += kReadyStep;
}

// A new block of `count` grains from the arena's end; null when it is full.
void* carve(std::size_t count) {
    if (kGrainCount - carved < count) {
        return nullptr;
    }
    if ((carved + count) * kGrain > ready) {
        makeReady();
    }
    grains[carved] = static_cast<unsigned char>(count);
    void* block = arena + carved * kGrain;
    carved += count;
    return block;
}

// Puts the pending blocks on the lists of their sizes. Releasing a large
// list in its own order reaches all over the arena: the memory of a whole
// batch of blocks is asked for first, so that its fetches overlap instead of
// coming one after another.
void settle() {
    for (std::size_t i = 0; i < pendingCount; ++i) {
        __builtin_prefetch(&grains[grainOf(pending[i])]);
        __builtin_prefetch(pending[i], 1);
    }
    for (std::size_t i = 0; i < pendingCount; ++i) {
        unsigned char& mark = grains[grainOf(pending[i])];
        mark &= kSizeBits;  // a released block is no longer marked
        released[mark] = new (pending[i]) FreeBlock{released[mark]};
    }
    pendingCount = 0;
}

// A block of `count` grains: a released one of that size, else a new one;
// null when the arena is full.
void* takeSmall(std::size_t count) {
    if (pendingCount != 0) {
        settle();
    }
    FreeBlock* block = released[count];
    if (block == nullptr) {
        return carve(count);
    }
    released[count] = block->next;
    return block;
}

// A block of `size` bytes from the chosen source, not counted as a request.
void* take(std::size_t size) {
    if (source == Source::kUnchosen) {
        chooseSource();
    }
    void* block = nullptr;
    if (source == Source::kArena && size <= kLargestPooled) {
        block = takeSmall(classOf(size));
    }
    if (block == nullptr) {
        block = std::malloc(size);
    }
    if (block != nullptr) {
        ++inUse;
    }
    return block;
}

// Moves an arena block to a block of `size` bytes, which holds as much of
// its contents as fits; null when no block can be had, `block` kept.
void* moveFromArena(void* block, std::size_t size) {
    std::size_t count = grains[grainOf(block)] & kSizeBits;
    if (size <= kLargestPooled && classOf(size) == count) {
        return block;
    }
    void* moved = take(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::size_t kept = count * kGrain;
    std::memcpy(moved, block, size < kept ? size : kept);
    heapRelease(block);
    return moved;
}

}  // namespace

void* heapAllocate(std::size_t size) {
    if (requestFails()) {
        return nullptr;
    }
    return take(size);
}

void* heapResize(void* block, std::size_t size) {
    if (requestFails()) {
        return nullptr;
    }
    if (block == nullptr) {
        return take(size);
    }
    if (inArena(block)) {
        return moveFromArena(block, size);
    }
    return std::realloc(block, size);  // a block from malloc stays there
}

void heapRelease(void* block) {
    if (block != nullptr) {
        --inUse;
    }
    if (!inArena(block)) {
        std::free(block);
        return;
    }
    pending[pendingCount++] = block;
    if (pendingCount == kPendingCount) {
        settle();
    }
}

bool heapMarkListed(void* block) {
    if (!inArena(block)) {
        return false;
    }
    grains[grainOf(block)] |= kMarkBit;
    return true;
}

bool heapUnmarkListed(void* block) {
    if (!inArena(block)) {
        return false;
    }
    unsigned char& mark = grains[grainOf(block)];
    bool marked = (mark & kMarkBit) != 0;
    mark &= kSizeBits;
    return marked;
}

void heapPrefetchListedMark(const void* block) {
    if (inArena(block)) {
        __builtin_prefetch(&grains[grainOf(block)], 1);
    }
}

void heapVisitListed(void (*visit)(void* block)) {
    if (grains == nullptr) {
        return;
    }
    settle();  // blocks released but not yet settled lose their marks first
    // Only the first grain of a block is ever nonzero, so the marked blocks
    // are the grains with the mark bit set: eight grains are tested at once.
    constexpr std::uint64_t kMarkBits = 0x8080808080808080U;
    constexpr std::size_t kWordGrains = sizeof(std::uint64_t);
    constexpr std::size_t kByteBits = 8;
    for (std::size_t first = 0; first < carved; first += kWordGrains) {
        std::uint64_t word = 0;
        std::memcpy(&word, grains + first, kWordGrains);  // the marks lie past `carved` as zeros
        for (word &= kMarkBits; word != 0; word &= word - 1) {
            std::size_t grain = first + static_cast<std::size_t>(__builtin_ctzll(word)) / kByteBits;
            grains[grain] &= kSizeBits;
            visit(arena + grain * kGrain);
        }
    }
}

long heapBlocksInUse() {
    return inUse;
}

void heapFailAt(long n) {
    failAt = n;
    requests = 0;
}

long heapRequests() {
    return requests;
}

void heapLimitBlocks(long limit) {
    blockLimit = limit;
}
