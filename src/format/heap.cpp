// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: every heap block of the program is taken and returned here.
#include "format/heap.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/address_space.h"
#include "format/memory_checker.h"

namespace {

// The records, texts and index nodes of a large list are millions of small
// blocks. They come from the arena: one stretch of address space, reserved
// at the first request without access and made usable a step at a time as
// blocks are carved from it, so that an idle program is charged for none of
// it where the system counts what is committed. It takes at most half the
// address space the process may have, so that a limit on that leaves as
// much to malloc and the rest of the program. A block is carved from its
// end in whole grains, next to the block carved before it, so that a
// contact's texts and record lie together in the order the loader made them. A released block waits
// on the list of its size for the next request of that size. Larger blocks come from malloc.
//
// A block of the arena can also carry a mark, for a walk over the marked
// blocks in the order they lie in memory: releasing a large list that way
// reads the arena from start to end, where following the list's own links
// would jump all over it.
//
// Where a memory checker watches (AddressSanitizer, valgrind), it is told of
// every block the arena hands out and takes back, as it knows malloc's: each
// block is followed by a grain that no one may touch, and the free space and
// released blocks may not be touched either, so that an overflow, a use after
// release and a leak of an arena block are reported as a malloc block's are.
constexpr std::size_t kGrain = kHeapAlignment;                 // arena blocks are multiples of this
constexpr std::size_t kLargestPooled = 512;                    // larger requests go to malloc
constexpr std::size_t kClassCount = kLargestPooled / kGrain;   // block sizes: 1 to 64 grains
constexpr std::size_t kArenaMostBytes = std::size_t{1} << 33;  // address space reserved: 8 GiB
constexpr unsigned char kSizeBits = 0x7F;  // a block's grain mark: its size in grains...
constexpr unsigned char kMarkBit = 0x80;   // ...and whether heapMarkListed marked it
static_assert(kClassCount <= kSizeBits, "a block's size must fit beside its mark");

constexpr std::size_t kPendingCount = 256;                // released blocks settled together
constexpr std::size_t kReadyStep = std::size_t{1} << 21;  // arena bytes made ready at a time
constexpr int kLeakStatus = 23;          // exit status of a run that leaked, LeakSanitizer's own
constexpr std::size_t kLeaksShown = 20;  // leaked blocks described at exit
constexpr std::size_t kBytesShown = 32;  // bytes shown of each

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
std::size_t arenaBytes = 0;         // the arena's size, set by chooseSource
unsigned char* grains = nullptr;    // per grain of the arena: the size in grains of the block
                                    // that starts there and its mark, 0 elsewhere; written
                                    // by carve, heapMarkListed, heapUnmarkListed and settle
std::size_t carved = 0;             // grains carved so far, from the arena's start; carve
                                    // and chooseSource
std::size_t ready = 0;              // arena bytes made usable from its start; makeReady
FreeBlock* released[kClassCount + 1] = {};  // released blocks by size in grains; takeSmall
                                            // and settle
void* pending[kPendingCount] = {};          // released blocks not yet on their lists;
                                            // heapRelease adds, settle empties
std::size_t pendingCount = 0;               // entries in `pending`
bool watched = false;            // a memory checker watches the arena: blocks have a redzone
                                 // grain after them and their sizes in `sizes`; chooseSource
std::uint16_t* sizes = nullptr;  // only when watched, per grain: 1 + the size asked for of the
                                 // block in use that starts there, 0 elsewhere; written by
                                 // take, moveFromArena and heapRelease
std::size_t watchedBytes = 0;    // only when watched: bytes asked for by the arena's blocks in use

// Counts one request and tells whether it fails: the one chosen, or any
// made while the limit's number of blocks is in use.
bool requestFails() {
    ++requests;
    return (failAt != 0 && requests == failAt) || (blockLimit != 0 && inUse >= blockLimit);
}

// The arena, its grains' marks and, when watched, their exact sizes are
// reserved together; when any of them cannot be, none is kept and every
// block comes from malloc.
void chooseSource() {
    source = Source::kMalloc;
    bool watch = memoryCheckerWatches();
    // The share holds the arena, its marks (a byte a grain) and, watched, its sizes.
    std::size_t perGrain = kGrain + 1 + (watch ? sizeof(std::uint16_t) : 0);
    std::size_t bytes = addressSpaceShare(kArenaMostBytes, kReadyStep) / perGrain * kGrain;
    bytes = bytes / kReadyStep * kReadyStep;
    std::size_t count = bytes / kGrain;
    if (count == 0) {
        return;
    }
    void* space = reserveAddressSpace(bytes);
    void* marks = reserveAddressSpace(count);
    void* exact = watch ? reserveAddressSpace(count * sizeof(std::uint16_t)) : nullptr;
    if (space == nullptr || marks == nullptr || (watch && exact == nullptr)) {
        releaseAddressSpace(space, bytes);
        releaseAddressSpace(marks, count);
        releaseAddressSpace(exact, count * sizeof(std::uint16_t));
        return;
    }
    arena = static_cast<char*>(space);
    arenaBytes = bytes;
    grains = static_cast<unsigned char*>(marks);
    sizes = static_cast<std::uint16_t*>(exact);
    watched = watch;
    // A watched arena starts with a grain of no block, so that `arena`
    // points at no block: memcheck would count the first block as reachable.
    carved = watch ? 1 : 0;
    source = Source::kArena;
}

bool inArena(const void* block) {
    auto address = reinterpret_cast<std::uintptr_t>(block);
    auto start = reinterpret_cast<std::uintptr_t>(arena);
    return arena != nullptr && address >= start && address - start < arenaBytes;
}

std::size_t grainOf(const void* block) {
    return static_cast<std::size_t>(static_cast<const char*>(block) - arena) / kGrain;
}

// The size class of a request: whole grains, at least one.
std::size_t classOf(std::size_t size) {
    return size == 0 ? 1 : (size + kGrain - 1) / kGrain;
}

// Makes the arena's next step usable, with its grains' marks (and exact
// sizes, when watched); false when the system will not, as when it counts
// committed memory and has no more. The memory is asked for at once: one
// call instead of a page fault for each page of a growing list. Where the
// system cannot, the pages come one fault at a time as before.
bool makeReady() {
    char* step = arena + ready;
    unsigned char* marks = grains + ready / kGrain;
    std::uint16_t* exact = watched ? sizes + ready / kGrain : nullptr;
    constexpr std::size_t kMarkBytes = kReadyStep / kGrain;
    if (!makeUsable(step, kReadyStep)) {
        return false;
    }
    if (!makeUsable(marks, kMarkBytes) ||
        (watched && !makeUsable(exact, kMarkBytes * sizeof(std::uint16_t)))) {
        makeUnusable(step, kReadyStep);
        makeUnusable(marks, kMarkBytes);
        return false;
    }
    if (watched) {
        checkerHide(step, kReadyStep);
    }
    ready += kReadyStep;
    return true;
}

// A new block of `count` grains from the arena's end, and its redzone when
// watched; null when the arena is full or its next step cannot be used.
void* carve(std::size_t count) {
    std::size_t span = watched ? count + 1 : count;
    if (arenaBytes / kGrain - carved < span) {
        return nullptr;
    }
    if ((carved + span) * kGrain > ready && !makeReady()) {
        return nullptr;
    }
    grains[carved] = static_cast<unsigned char>(count);
    void* block = arena + carved * kGrain;
    carved += span;
    return block;
}

// The link of a released block, which the heap itself writes and reads
// where no one else may.
void writeLink(void* block, FreeBlock* next) {
    if (watched) {
        checkerShow(block, sizeof(FreeBlock));
    }
    new (block) FreeBlock{next};
    if (watched) {
        checkerHide(block, sizeof(FreeBlock));
    }
}

FreeBlock* readLink(FreeBlock* block) {
    if (watched) {
        checkerShow(block, sizeof(FreeBlock));
    }
    FreeBlock* next = block->next;
    if (watched) {
        checkerHide(block, sizeof(FreeBlock));
    }
    return next;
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
        writeLink(pending[i], released[mark]);
        released[mark] = static_cast<FreeBlock*>(pending[i]);
        pending[i] = nullptr;  // a stale entry would keep the block reachable for memcheck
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
    released[count] = readLink(block);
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
        if (block != nullptr && watched) {
            sizes[grainOf(block)] = static_cast<std::uint16_t>(size + 1);
            watchedBytes += size;
            checkerBlockTaken(block, size, kGrain);
        }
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
    std::size_t grain = grainOf(block);
    std::size_t count = grains[grain] & kSizeBits;
    std::size_t held = watched ? sizes[grain] - 1U : count * kGrain;
    if (size <= kLargestPooled && classOf(size) == count) {
        if (watched) {
            sizes[grain] = static_cast<std::uint16_t>(size + 1);
            watchedBytes = watchedBytes - held + size;
            checkerBlockResized(block, held, size, count * kGrain, kGrain);
        }
        return block;
    }
    void* moved = take(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, size < held ? size : held);
    heapRelease(block);
    return moved;
}

// Tells the checker that a block of the arena is given back; a block that is
// not in use is reported and ends the program, as malloc's checkers do.
void forgetWatched(void* block) {
    std::size_t grain = grainOf(block);
    std::size_t count = grains[grain] & kSizeBits;
    if (count == 0 || sizes[grain] == 0) {
        std::fprintf(stderr, "heap: release of %p, which is no block in use\n", block);
        std::abort();
    }
    watchedBytes -= sizes[grain] - 1U;
    sizes[grain] = 0;
    checkerBlockReleased(block, count * kGrain, kGrain);
}

// Describes a leaked block: its size, address and first bytes.
void describeLeak(const unsigned char* block, std::size_t size) {
    std::fprintf(stderr, "  %zu bytes at %p:", size, static_cast<const void*>(block));
    for (std::size_t i = 0; i < size && i < kBytesShown; ++i) {
        std::fprintf(stderr, " %02x", block[i]);
    }
    std::fprintf(stderr, size > kBytesShown ? " ...\n" : "\n");
}

// LeakSanitizer sees malloc's blocks only: a block of the arena still in use
// when the program ends is reported here, and the run fails as a leak fails
// it. It runs after the destructors of the program's static objects, which
// may release blocks.
__attribute__((destructor)) void reportBlocksLeftInUse() {
    // Until a first step is ready, the marks cannot be read: the grain a
    // watched arena starts with is counted as carved before any block is.
    if (!watched || ready == 0 || !memoryCheckerMissesArenaLeaks()) {
        return;
    }
    std::size_t left = 0;
    for (std::size_t grain = 0; grain < carved; grain += (grains[grain] & kSizeBits) + 1U) {
        if (sizes[grain] == 0) {
            continue;
        }
        if (left == 0) {
            std::fprintf(stderr, "heap: blocks of the arena still in use at exit:\n");
        }
        if (++left <= kLeaksShown) {
            describeLeak(reinterpret_cast<unsigned char*>(arena + grain * kGrain),
                         sizes[grain] - 1U);
        }
    }
    if (left != 0) {
        std::fprintf(stderr, "heap: %zu blocks leaked\n", left);
        std::fflush(nullptr);  // _exit would drop the program's buffered output
        _exit(kLeakStatus);
    }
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
    if (watched) {
        forgetWatched(block);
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
    if (grains == nullptr || ready == 0) {
        return;  // no block carved yet: its marks are not even readable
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

bool heapWatchedSize(const void* block, std::size_t* size) {
    if (!watched || !inArena(block) || sizes[grainOf(block)] == 0) {
        return false;
    }
    *size = sizes[grainOf(block)] - 1U;
    return true;
}

std::size_t heapWatchedBytes() {
    return watchedBytes;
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
