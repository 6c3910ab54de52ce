// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: every heap block of the program is taken and returned here.
#include "format/heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/address_space.h"
#include "format/heap_block_map.h"
#include "format/heap_watch.h"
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
// contact's texts and record lie together in the order the loader made them.
// A released block waits on the list of its size for the next request of
// that size. Larger blocks come from malloc.
//
// Grains are 4 bytes: a text, of any length, wastes 1.5 bytes on average
// instead of 3.5 with 8-byte grains, which over the eight texts of a typical
// contact is a twelfth of its memory. A block whose size is a multiple of 8
// (a record, an attribute array) starts on an 8-byte boundary, one grain
// being left before it when the end lies between two; that grain becomes a
// released block of one grain. The map (heap_block_map.h) tells where each
// block starts, and so its size: the distance to the next start.
//
// A block of the arena can also carry a mark, for a walk over the marked
// blocks in the order they lie in memory: releasing a large list that way
// reads the arena from start to end, where following the list's own links
// would jump all over it.
//
// Where a memory checker watches (AddressSanitizer, valgrind), it is told of
// every block the arena hands out and takes back, as it knows malloc's: each
// block starts on an 8-byte boundary (the checker's unit) and is followed by
// 8 bytes that no one may touch, and the free space and released blocks may
// not be touched either, so that an overflow, a use after release and a leak
// of an arena block are reported as a malloc block's are (heap_watch.h). The
// exact size of each block is kept there too, and gives its size class.
constexpr std::size_t kGrain = 4;                              // arena blocks are multiples of this
constexpr std::size_t kUnitGrains = kHeapAlignment / kGrain;   // grains in an 8-byte unit
constexpr std::size_t kLargestPooled = 512;                    // larger requests go to malloc
constexpr std::size_t kClassCount = kLargestPooled / kGrain;   // block sizes: 1 to 128 grains
constexpr std::size_t kArenaMostBytes = std::size_t{1} << 33;  // address space reserved: 8 GiB
constexpr std::size_t kRedzoneGrains = kUnitGrains;            // after a watched block
static_assert(kArenaMostBytes / kGrain < UINT32_MAX, "a released block's link is a grain + 1");

constexpr std::size_t kPendingCount = 256;                // released blocks settled together
constexpr std::size_t kReadyStep = std::size_t{1} << 21;  // arena bytes made ready at a time
constexpr std::size_t kStepGrains = kReadyStep / kGrain;

// A released arena block holds the grain + 1 of the next one of its list (0
// ends it): 4 bytes, which a block of one grain has room for.
using Link = std::uint32_t;

// Where blocks come from, chosen at the first request.
enum class Source { kUnchosen, kArena, kMalloc };

// A released block whose list it has yet to join, with its size in grains.
struct Pending {
    std::uint32_t grain;
    std::uint32_t count;
};

long failAt = 0;      // which request fails, counted from the last heapFailAt; 0 for none
long requests = 0;    // requests since the last heapFailAt
long inUse = 0;       // blocks taken and not yet released; take and heapRelease
long blockLimit = 0;  // blocks in use at which every request fails; 0 for no limit
Source source = Source::kUnchosen;       // set once, by chooseSource
char* arena = nullptr;                   // start of the arena, set by chooseSource
std::size_t arenaBytes = 0;              // the arena's size, set by chooseSource
std::size_t carved = 0;                  // grains carved so far, from the arena's start; carve
                                         // and chooseSource
std::size_t ready = 0;                   // arena bytes made usable from its start; makeReady
Link released[2][kClassCount + 1] = {};  // released blocks by 8-byte alignment and size in
                                         // grains; takeSmall, carve and settle
Pending pending[kPendingCount] = {};     // released blocks not yet on their lists;
                                         // heapRelease adds, settle empties
std::size_t pendingCount = 0;            // entries in `pending`
bool watched = false;  // a memory checker watches the arena: blocks have a redzone after
                       // them and their sizes kept by heap_watch.cpp; chooseSource

// Counts one request and tells whether it fails: the one chosen, or any
// made while the limit's number of blocks is in use.
bool requestFails() {
    ++requests;
    return (failAt != 0 && requests == failAt) || (blockLimit != 0 && inUse >= blockLimit);
}

// The arena, its map and, when watched, its blocks' exact sizes are reserved
// together; when any of them cannot be, none is kept and every block comes
// from malloc.
void chooseSource() {
    source = Source::kMalloc;
    bool watch = memoryCheckerWatches();
    std::size_t perStep =
        kReadyStep + blockMapBytes(kStepGrains) + (watch ? watchBytesFor(kReadyStep) : 0);
    std::size_t bytes = addressSpaceShare(kArenaMostBytes, kReadyStep) / perStep * kReadyStep;
    if (bytes == 0) {
        return;
    }
    void* space = reserveAddressSpace(bytes);
    if (space == nullptr) {
        return;
    }
    if (!blockMapReserve(bytes / kGrain)) {
        releaseAddressSpace(space, bytes);
        return;
    }
    if (watch && !watchReserve(static_cast<char*>(space), bytes)) {
        blockMapRelease();
        releaseAddressSpace(space, bytes);
        return;
    }
    arena = static_cast<char*>(space);
    arenaBytes = bytes;
    watched = watch;
    // A watched arena starts with a unit of no block, so that `arena` points
    // at no block: memcheck would count the first block as reachable.
    carved = watch ? kUnitGrains : 0;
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

char* blockAt(std::size_t grain) {
    return arena + grain * kGrain;
}

// The size class of a request: whole grains, at least one.
std::size_t classOf(std::size_t size) {
    return size == 0 ? 1 : (size + kGrain - 1) / kGrain;
}

// Whether a request's block must start on an 8-byte boundary: an array of
// pointers or 8-byte integers has a size that is a multiple of 8.
bool needsUnit(std::size_t size) {
    return watched || size % kHeapAlignment == 0;
}

// The grains a watched block of `count` grains spans with its redzone.
std::size_t watchedSpan(std::size_t count) {
    return (count + kUnitGrains - 1) / kUnitGrains * kUnitGrains + kRedzoneGrains;
}

// Makes the arena's next step usable, with its map (and exact sizes, when
// watched); false when the system will not, as when it counts committed
// memory and has no more. The memory is asked for at once: one call instead
// of a page fault for each page of a growing list. Where the system cannot,
// the pages come one fault at a time as before.
bool makeReady() {
    char* step = arena + ready;
    if (!makeUsable(step, kReadyStep)) {
        return false;
    }
    // On a failure the map's step stays usable, and is made so again.
    if (!blockMapMakeReady(ready / kGrain, kStepGrains) ||
        (watched && !watchMakeReady(ready, kReadyStep))) {
        makeUnusable(step, kReadyStep);
        return false;
    }
    ready += kReadyStep;
    return true;
}

// The link of a released block, which the heap itself writes and reads
// where no one else may.
void writeLink(std::size_t grain, Link next) {
    char* block = blockAt(grain);
    if (watched) {
        checkerShow(block, sizeof(Link));
    }
    std::memcpy(block, &next, sizeof(Link));
    if (watched) {
        checkerHide(block, sizeof(Link));
    }
}

Link readLink(std::size_t grain) {
    char* block = blockAt(grain);
    if (watched) {
        checkerShow(block, sizeof(Link));
    }
    Link next = 0;
    std::memcpy(&next, block, sizeof(Link));
    if (watched) {
        checkerHide(block, sizeof(Link));
    }
    return next;
}

// Puts a released block of `count` grains on the list of its size and
// alignment.
void joinList(std::size_t grain, std::size_t count) {
    Link& first = released[grain % kUnitGrains == 0 ? 1 : 0][count];
    writeLink(grain, first);
    first = static_cast<Link>(grain + 1);
}

// A new block of `count` grains from the arena's end, on an 8-byte boundary
// when `unit` is set, and its redzone when watched; null when the arena is
// full or its next step cannot be used.
void* carve(std::size_t count, bool unit) {
    std::size_t gap = unit && carved % kUnitGrains != 0 ? 1 : 0;  // no gap when watched
    std::size_t span = gap + (watched ? watchedSpan(count) : count);
    if (arenaBytes / kGrain - carved < span) {
        return nullptr;
    }
    if ((carved + span) * kGrain > ready && !makeReady()) {
        return nullptr;
    }
    if (gap != 0) {
        blockMapSetStart(carved);
        joinList(carved, 1);
        carved += gap;
        span -= gap;
    }
    blockMapSetStart(carved);
    void* block = blockAt(carved);
    carved += span;
    return block;
}

// Puts the pending blocks on the lists of their sizes. Releasing a large
// list in its own order reaches all over the arena: the memory of a whole
// batch of blocks is asked for first, so that its fetches overlap instead of
// coming one after another.
void settle() {
    for (std::size_t i = 0; i < pendingCount; ++i) {
        __builtin_prefetch(blockAt(pending[i].grain), 1);
    }
    for (std::size_t i = 0; i < pendingCount; ++i) {
        joinList(pending[i].grain, pending[i].count);
    }
    pendingCount = 0;
}

// A block of `count` grains, on an 8-byte boundary when `unit` is set: a
// released one of that size, else a new one; null when the arena is full.
void* takeSmall(std::size_t count, bool unit) {
    if (pendingCount != 0) {
        settle();
    }
    Link* list = &released[1][count];
    if (!unit && released[0][count] != 0) {
        list = &released[0][count];
    }
    if (*list == 0) {
        return carve(count, unit);
    }
    std::size_t grain = *list - 1U;
    *list = readLink(grain);
    return blockAt(grain);
}

// A block of `size` bytes from the chosen source, not counted as a request.
void* take(std::size_t size) {
    if (source == Source::kUnchosen) {
        chooseSource();
    }
    void* block = nullptr;
    if (source == Source::kArena && size <= kLargestPooled) {
        block = takeSmall(classOf(size), needsUnit(size));
        if (block != nullptr && watched) {
            watchTaken(block, size);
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

// The size in grains of the block in use at `grain`: the distance to the
// next block's start, or to the end of what is carved. A watched block,
// followed by its redzone, has it from its exact size.
std::size_t grainsOf(std::size_t grain) {
    std::size_t size = 0;
    if (watched && watchSize(blockAt(grain), &size)) {
        return classOf(size);
    }
    return blockMapNextStart(grain + 1, carved) - grain;
}

// Moves an arena block to a block of `size` bytes, which holds as much of
// its contents as fits; null when no block can be had, `block` kept.
void* moveFromArena(void* block, std::size_t size) {
    std::size_t grain = grainOf(block);
    std::size_t count = grainsOf(grain);
    std::size_t held = count * kGrain;
    if (watched) {
        watchSize(block, &held);
    }
    bool aligned = grain % kUnitGrains == 0 || !needsUnit(size);
    if (size <= kLargestPooled && classOf(size) == count && aligned) {
        if (watched) {
            watchResized(block, size);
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
    if (block == nullptr) {
        return;
    }
    --inUse;
    if (!inArena(block)) {
        std::free(block);
        return;
    }
    std::size_t grain = grainOf(block);
    std::size_t count = watched ? classOf(watchReleased(block)) : grainsOf(grain);
    if (grain % kUnitGrains == 0) {
        blockMapUnmark(grain / kUnitGrains);  // a released block is no longer marked
    }
    pending[pendingCount++] =
        Pending{static_cast<std::uint32_t>(grain), static_cast<std::uint32_t>(count)};
    if (pendingCount == kPendingCount) {
        settle();
    }
}

// Only a block on an 8-byte boundary carries a mark, as every record does.
bool heapMarkListed(void* block) {
    if (!inArena(block) || grainOf(block) % kUnitGrains != 0) {
        return false;
    }
    blockMapMark(grainOf(block) / kUnitGrains);
    return true;
}

bool heapUnmarkListed(void* block) {
    if (!inArena(block) || grainOf(block) % kUnitGrains != 0) {
        return false;
    }
    return blockMapUnmark(grainOf(block) / kUnitGrains);
}

void heapPrefetchListedMark(const void* block) {
    if (inArena(block)) {
        blockMapPrefetchMark(grainOf(block) / kUnitGrains);
    }
}

void heapVisitListed(void (*visit)(void* block)) {
    if (ready == 0) {
        return;  // no block carved yet: the map is not even readable
    }
    // The next mark is looked for after each visit, which may have taken
    // marks off by releasing blocks.
    std::size_t end = (carved + kUnitGrains - 1) / kUnitGrains;
    for (std::size_t unit = blockMapNextMarked(0, end); unit < end;
         unit = blockMapNextMarked(unit + 1, end)) {
        blockMapUnmark(unit);
        visit(blockAt(unit * kUnitGrains));
    }
}

long heapBlocksInUse() {
    return inUse;
}

bool heapWatchedSize(const void* block, std::size_t* size) {
    return watched && inArena(block) && watchSize(block, size);
}

std::size_t heapWatchedBytes() {
    return watched ? watchBytesInUse() : 0;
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
