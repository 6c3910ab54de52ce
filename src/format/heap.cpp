// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: every heap block of the program is taken and returned
// here.
#include "format/heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/heap_arena.h"
#include "format/heap_block_map.h"
#include "format/heap_release_notes.h"
#include "format/heap_watch.h"
#include "format/memory_checker.h"

namespace {

// The records, texts and index nodes of a large list are millions of small
// blocks. They come from the arena, one stretch of address space made usable
// a step at a time (heap_arena.h). Blocks are carved from its end in whole
// grains, each next to the one before, so that a contact's texts and record
// lie together in the order the loader made them, and reused for requests of
// their size.
//
// Grains are 4 bytes: a text wastes 1.5 bytes on average instead of 3.5 with
// 8-byte grains, over a typical contact's eight texts a twelfth of its memory.
// A block whose size is a multiple of 8 (a record, an attribute array) starts
// on an 8-byte boundary, one grain being left before it when the end lies
// between two. That grain is a block no one is given, ever: handed out, it
// would take a 1- to 3-byte text of a later contact, which then lay among
// the blocks of another. A list loaded out of order and walked in its own
// order would wait for memory once more for each such text, which the walk's
// look-ahead does not fetch: over a quarter of a million shuffled contacts
// had one, and listing them took 0.65 of its time without. The grains left
// cost about 1 % of a large list's memory. The map (heap_block_map.h) tells
// where each block starts, and so its size: the distance to the next start.
//
// A released block only gets a bit in the map at first. The blocks so noted
// join the lists of their sizes (a link written into each) when a request
// finds its list empty: the release of a whole list at quit then writes into
// none of its blocks, and reads only the records and attribute arrays.
//
// A block of the arena can also carry a mark, for a walk over the marked
// blocks in memory order: releasing a large list so reads the arena from
// start to end, where the list's own links would jump all over it. A
// release leaves a block's mark where it is, and the mark of a released
// block comes off when the block joins its list, before any reuse: the walk
// passes over a marked block that is released and on no list yet. Releasing
// a whole list at quit, ten blocks a contact, then writes no mark at all,
// where each release used to take off one (a texts' too, to spare a branch).
//
// Where a memory checker watches, it is told of every block the arena hands
// out and takes back (heap_watch.h): each block is then whole 8-byte units
// with a unit after it that no one may touch.
constexpr std::size_t kGrain = kArenaGrain;                   // arena blocks are multiples of this
constexpr std::size_t kUnitGrains = kHeapAlignment / kGrain;  // grains in an 8-byte unit
constexpr std::size_t kLargestPooled = 512;                   // larger requests go to malloc
constexpr std::size_t kClassCount = kLargestPooled / kGrain;  // block sizes: 1 to 128 grains
constexpr std::size_t kRedzoneGrains = kUnitGrains;           // after a watched block
static_assert(kArenaMostBytes / kGrain < UINT32_MAX, "a released block's link is a grain + 1");

// A released arena block on a list holds the grain + 1 of the next one of
// the list (0 ends it): 4 bytes, which a block of one grain has room for.
using Link = std::uint32_t;

// Where blocks come from, chosen at the first request.
enum class Source { kUnchosen, kArena, kMalloc };

long failAt = 0;       // which request fails, counted from the last heapFailAt; 0 for none
long requests = 0;     // requests since the last heapFailAt
long inUse = 0;        // blocks taken and not yet released; take and heapRelease
long blockLimit = 0;   // blocks in use at which every request fails; 0 for no limit
bool failing = false;  // a request is to fail or a limit holds: failAt or
                       // blockLimit is set; heapFailAt, heapLimitBlocks
Source source = Source::kUnchosen;  // set once, by chooseSource
char* arena = nullptr;              // start of the arena, set by chooseSource
std::size_t arenaGrains = 0;        // the arena's size in grains, set by chooseSource
BlockMap map = {};                  // where blocks start, which are marked and which are
                                    // released on no list; reserved by chooseSource, written by
                                    // carve, heapRelease, listReleased and the marks' functions
std::size_t carved = 0;       // grains carved so far, from the arena's start; carve, chooseSource
std::size_t readyGrains = 0;  // grains made usable from the arena's start; makeReady
// The end of what take may carve on its short path: readyGrains while the
// arena is unwatched and no released block waits for its list, else 0, so
// that one compare tells all three; makeReady, listReleased, noteReleased.
std::size_t carveEnd = 0;
Link released[2][kClassCount + 1] = {};  // released blocks on lists, by 8-byte alignment and
                                         // size in grains; takeSmall, joinList
ReleaseNotes notes = {};  // released blocks on no list yet; noteReleased, listReleased
bool watched = false;     // a memory checker watches the arena: blocks have a redzone after
                          // them and their sizes kept by heap_watch.cpp; chooseSource

// Counts one request and tells whether it fails: the one chosen, or any
// made while the limit's number of blocks is in use. Outside the tests that
// set either, one flag is tested instead of the two counters.
bool requestFails() {
    ++requests;
    return failing &&
           ((failAt != 0 && requests == failAt) || (blockLimit != 0 && inUse >= blockLimit));
}

// The arena, its map and, when watched, its blocks' exact sizes are reserved
// together (heap_arena.h); when any of them cannot be, every block comes
// from malloc.
void chooseSource() {
    source = Source::kMalloc;
    ArenaSpace space;
    if (!arenaReserve(&map, &space)) {
        return;
    }
    arena = space.start;
    arenaGrains = space.grains;
    watched = space.watched;
    // A watched arena starts with a unit of no block, so that `arena` points
    // at no block: memcheck would count the first block as reachable.
    carved = watched ? kUnitGrains : 0;
    source = Source::kArena;
}

// Below the arena the distance wraps round to a large number; with no arena
// there are no grains.
bool inArena(const void* block) {
    auto distance =
        reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(arena);
    return distance / kGrain < arenaGrains;
}

std::size_t grainOf(const void* block) {
    return static_cast<std::size_t>(static_cast<const char*>(block) - arena) / kGrain;
}

char* blockAt(std::size_t grain) {
    return arena + grain * kGrain;
}

// Whether a block may carry a mark: one of the arena on an 8-byte boundary.
bool isMarkable(const void* block) {
    return inArena(block) && grainOf(block) % kUnitGrains == 0;
}

// The size class of a request: whole grains, at least one; whole 8-byte
// units when watched.
std::size_t classOf(std::size_t size) {
    std::size_t count = size == 0 ? 1 : (size + kGrain - 1) / kGrain;
    return watched ? (count + kUnitGrains - 1) / kUnitGrains * kUnitGrains : count;
}

// Whether a request's block must start on an 8-byte boundary: an array of
// pointers or 8-byte integers has a size that is a multiple of 8.
bool needsUnit(std::size_t size) {
    return watched || size % kHeapAlignment == 0;
}

// The size in grains of the block at `grain`: the distance to the next
// block's start, or to the end of what is carved, less a watched block's
// redzone.
std::size_t grainsOf(std::size_t grain) {
    return blockMapNextStart(map, grain + 1, carved) - grain - (watched ? kRedzoneGrains : 0);
}

// Makes the arena's next step usable; false when the system will not.
bool makeReady() {
    if (!arenaMakeReady(map, ArenaSpace{arena, arenaGrains, watched}, readyGrains)) {
        return false;
    }
    readyGrains += kArenaStepGrains;
    carveEnd = watched || notes.count != 0 ? 0 : readyGrains;
    return true;
}

// Copies the link of the released block at `block` from `from` to `to`, one
// of them the block: the heap itself writes and reads it where no one else
// may.
void copyLink(char* block, void* to, const void* from) {
    if (watched) {
        checkerShow(block, sizeof(Link));
    }
    std::memcpy(to, from, sizeof(Link));
    if (watched) {
        checkerHide(block, sizeof(Link));
    }
}

// Puts a released block of `count` grains on the list of its size and
// alignment.
void joinList(std::size_t grain, std::size_t count) {
    Link& first = released[grain % kUnitGrains == 0 ? 1 : 0][count];
    copyLink(blockAt(grain), blockAt(grain), &first);
    first = static_cast<Link>(grain + 1);
}

// Puts every released block on no list on the list of its size, its mark
// taken off.
void listReleased() {
    takeReleaseNotes(&notes, map, [](std::size_t grain) {
        blockMapUnmarkIf(map, grain / kUnitGrains, grain % kUnitGrains == 0);
        joinList(grain, grainsOf(grain));
    });
    carveEnd = watched ? 0 : readyGrains;
}

// A new block of `count` grains from the arena's end, on an 8-byte boundary
// when `unit` is set, and its redzone when watched; null when the arena is
// full or its next step cannot be used.
void* carve(std::size_t count, bool unit) {
    std::size_t gap = unit && carved % kUnitGrains != 0 ? 1 : 0;  // never when watched
    std::size_t span = gap + count + (watched ? kRedzoneGrains : 0);
    while (carved + span > readyGrains) {
        if (arenaGrains - carved < span || !makeReady()) {
            return nullptr;
        }
    }
    if (gap != 0) {
        blockMapSetStart(map, carved);
    }
    std::size_t grain = carved + gap;
    blockMapSetStart(map, grain);
    carved += span;
    return blockAt(grain);
}

// The list a block of `count` grains is taken from: one of blocks on an
// 8-byte boundary when `unit` is set or no other is there.
Link* listFor(std::size_t count, bool unit) {
    return unit || released[0][count] == 0 ? &released[1][count] : &released[0][count];
}

// A block of `count` grains, on an 8-byte boundary when `unit` is set: a
// released one of that size, else a new one; null when the arena is full.
void* takeSmall(std::size_t count, bool unit) {
    Link* list = listFor(count, unit);
    if (*list == 0 && notes.count != 0) {
        listReleased();
        list = listFor(count, unit);
    }
    if (*list == 0) {
        return carve(count, unit);
    }
    char* block = blockAt(*list - 1U);
    copyLink(block, list, block);
    return block;
}

// A block of `size` bytes from the chosen source, not counted as a request.
// Kept out of take, so that take's own path stays short.
__attribute__((noinline)) void* takeAny(std::size_t size) {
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

// The same as takeAny. A load's most common request, a block for a text, a
// record or an array, new at the arena's end made ready, with no released
// block of its size on either list and no checker watching, skips takeAny's
// steps; a request of 0 bytes, for which `size - 1` wraps round, does not.
// A record or array due on an 8-byte boundary when the end lies between two
// (half of them) leaves its grain here too, as carve does. carveEnd tells
// at once that the arena is chosen, unwatched and has no block noted only.
//
// The path has no branch on whether the block is due on a boundary or a
// grain is left: a load asks for texts, arrays and records in turns that
// the processor guessed wrong about once a contact. The start of the grain
// at the end is set either way, so that the block before keeps its size;
// when no grain is left it is the new block's own.
void* take(std::size_t size) {
    if (size - 1 < kLargestPooled) {
        std::size_t count = (size + kGrain - 1) / kGrain;
        auto unit = static_cast<std::size_t>(size % kHeapAlignment == 0);
        std::size_t gap = carved % kUnitGrains & unit;
        // The list of blocks off the boundary counts only for a block that may lie off it.
        Link others = released[0][count] & (static_cast<Link>(unit) - 1U);
        if ((released[1][count] | others) == 0 && carved + gap + count <= carveEnd) {
            blockMapSetStart(map, carved);  // the left grain's start, or the block's own
            carved += gap;
            blockMapSetStart(map, carved);
            void* block = blockAt(carved);
            carved += count;
            ++inUse;
            return block;
        }
    }
    return takeAny(size);
}

// Moves an arena block to a block of `size` bytes, which holds as much of
// its contents as fits; null when no block can be had, `block` kept.
__attribute__((noinline)) void* moveFromArena(void* block, std::size_t size) {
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

// Notes a released block of the arena, to join its list when one is needed.
void noteReleased(std::size_t grain) {
    noteRelease(notes, map, grain);
    carveEnd = 0;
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
    // The block's mark, if any, stays until the block joins its list.
    noteReleased(grainOf(block));
    if (watched) {
        watchReleased(block);  // last: the short path then keeps nothing round a call
    }
}

// Only a block on an 8-byte boundary carries a mark, as every record does.
bool heapMarkListed(void* block) {
    bool markable = isMarkable(block);
    if (markable) {
        blockMapMark(map, grainOf(block) / kUnitGrains);
    }
    return markable;
}

bool heapUnmarkListed(void* block) {
    return isMarkable(block) && blockMapUnmark(map, grainOf(block) / kUnitGrains);
}

void heapPrefetchListedMark(const void* block) {
    if (inArena(block)) {
        blockMapPrefetchMark(map, grainOf(block) / kUnitGrains);
    }
}

void heapVisitListed(void (*visit)(void* block)) {
    if (readyGrains == 0) {
        return;  // no block carved yet: the map is not even readable
    }
    // The next mark is looked for after each visit, which may have released
    // blocks. A marked block released and on no list yet is no one's: it is
    // passed over, its mark left for its list to take off.
    std::size_t end = (carved + kUnitGrains - 1) / kUnitGrains;
    for (std::size_t unit = blockMapNextMarked(map, 0, end); unit < end;
         unit = blockMapNextMarked(map, unit + 1, end)) {
        if (!blockMapIsUnlisted(map, unit * kUnitGrains)) {
            blockMapUnmark(map, unit);
            visit(blockAt(unit * kUnitGrains));
        }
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
    failing = failAt != 0 || blockLimit != 0;
}

long heapRequests() {
    return requests;
}

void heapLimitBlocks(long limit) {
    blockLimit = limit;
    failing = failAt != 0 || blockLimit != 0;
}
