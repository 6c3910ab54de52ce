// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: blocks of every size keep their bytes and stay apart
// through resizes and reuse, the chosen request fails whatever the size, the
// blocks marked as listed contacts are visited in address order, blocks in
// use are counted, and a limit on them refuses requests.
#include "format/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using HeapTest = ProgramStateTest;

// Fills a block with bytes that tell it and each offset apart.
void fill(void* block, std::size_t size, unsigned seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(seed * 31U + i);
    }
}

bool holds(const void* block, std::size_t size, unsigned seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(seed * 31U + i)) {
            return false;
        }
    }
    return true;
}

bool aligned(const void* block, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// What a block of `size` bytes is aligned to at least: a multiple of the
// seam's alignment to that, any other size to 4 bytes.
std::size_t promisedAlignment(std::size_t size) {
    return size % kHeapAlignment == 0 ? kHeapAlignment : 4;
}

// Sizes around the small classes' steps and their largest, and large ones.
const std::size_t kSizes[] = {0,  1,  3,  4,  5,  7,   8,   9,   12,  13,   15,
                              16, 17, 24, 56, 57, 400, 511, 512, 513, 4096, 100000};

TEST_F(HeapTest, BlocksOfEverySizeKeepTheirBytesBesideEachOther) {
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : kSizes) {
            void* block = heapAllocate(size);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_TRUE(aligned(block, promisedAlignment(size))) << size;
            fill(block, size, static_cast<unsigned>(blocks.size()));
            blocks.push_back(block);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::size_t size = kSizes[i % (sizeof kSizes / sizeof kSizes[0])];
        EXPECT_TRUE(holds(blocks[i], size, static_cast<unsigned>(i))) << "block " << i;
        heapRelease(blocks[i]);
    }
}

TEST_F(HeapTest, ReleasedBlocksAreReusedWithoutTouchingLiveOnes) {
    // Releasing every other block and taking as many again, twice over, must
    // leave the blocks kept as they were and give blocks that do not overlap.
    std::vector<void*> kept;
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::vector<void*> released;
        for (unsigned i = 0; i < 200; ++i) {
            void* block = heapAllocate(24);
            ASSERT_NE(block, nullptr);
            fill(block, 24, i);
            (i % 2 == 0 ? kept : released).push_back(block);
        }
        for (void* block : released) {
            heapRelease(block);
        }
    }
    std::vector<void*> fresh;
    for (unsigned i = 0; i < 200; ++i) {
        void* block = heapAllocate(24);
        ASSERT_NE(block, nullptr);
        fill(block, 24, 1000 + i);
        fresh.push_back(block);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(holds(kept[i], 24, static_cast<unsigned>(2 * (i % 100)))) << "kept block " << i;
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_TRUE(holds(fresh[i], 24, static_cast<unsigned>(1000 + i))) << "new block " << i;
    }
    for (void* block : kept) {
        heapRelease(block);
    }
    for (void* block : fresh) {
        heapRelease(block);
    }
}

TEST_F(HeapTest, BlocksReleasedFewOrManyAtOnceAreReusedWithoutTouchingLiveOnes) {
    // Releasing every other block of mixed sizes, a few or many before the
    // next request, then asking for as many blocks of those sizes and of
    // sizes a grain larger: the blocks kept and the new ones must all keep
    // their bytes, which they do not if a released block joins the list of
    // another size.
    const std::size_t kReleased[] = {3, 13, 37, 48, 56, 90};
    const std::size_t kLarger[] = {7, 17, 41, 52, 60, 94};
    constexpr std::size_t kKinds = sizeof kReleased / sizeof kReleased[0];
    for (unsigned count : {20U, 300U, 3000U}) {
        SCOPED_TRACE(std::to_string(count) + " released at once");
        std::vector<std::pair<void*, std::size_t>> kept;
        std::vector<void*> dropped;
        for (unsigned i = 0; i < 2 * count; ++i) {
            std::size_t size = kReleased[i / 2 % kKinds];
            void* block = heapAllocate(size);
            ASSERT_NE(block, nullptr);
            fill(block, size, i);
            if (i % 2 == 0) {
                kept.emplace_back(block, size);
            } else {
                dropped.push_back(block);
            }
        }
        for (void* block : dropped) {
            heapRelease(block);
        }
        std::vector<std::pair<void*, std::size_t>> fresh;
        for (unsigned i = 0; i < 2 * count; ++i) {
            std::size_t size = (i / kKinds % 2 == 0 ? kReleased : kLarger)[i % kKinds];
            fresh.emplace_back(heapAllocate(size), size);
            ASSERT_NE(fresh.back().first, nullptr);
            EXPECT_TRUE(aligned(fresh.back().first, promisedAlignment(size))) << size;
            fill(fresh.back().first, size, 50000 + i);
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(holds(kept[i].first, kept[i].second, static_cast<unsigned>(2 * i)))
                << "kept block " << i;
            heapRelease(kept[i].first);
        }
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_TRUE(holds(fresh[i].first, fresh[i].second, static_cast<unsigned>(50000 + i)))
                << "new block " << i;
            heapRelease(fresh[i].first);
        }
    }
}

TEST_F(HeapTest, BlocksOfMixedSizesStayApartThroughReleasesReuseAndResizes) {
    // Blocks of every small size, some on an 8-byte boundary and some not,
    // carved among each other, released, taken again and resized in a
    // fixed pseudo-random order: a block reused for the wrong size, or one
    // resized in place to a size it has no room or alignment for, spoils
    // a neighbour's bytes.
    struct Live {
        void* block;
        std::size_t size;
        unsigned seed;
    };
    std::vector<Live> live;
    unsigned state = 12345;
    auto next = [&state](unsigned range) {
        state = state * 1103515245U + 12345U;
        return (state >> 8) % range;
    };
    auto check = [&live] {
        for (const Live& entry : live) {
            ASSERT_TRUE(holds(entry.block, entry.size, entry.seed)) << entry.size << " bytes";
        }
    };
    for (unsigned step = 1; step <= 4000; ++step) {
        unsigned action = next(4);
        if (action == 0 && !live.empty()) {
            std::size_t at = next(static_cast<unsigned>(live.size()));
            heapRelease(live[at].block);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        std::size_t size = next(3) == 0 ? 8 * next(70) : next(530);
        void* block = nullptr;
        if (action == 1 && !live.empty()) {
            Live& entry = live[next(static_cast<unsigned>(live.size()))];
            block = heapResize(entry.block, size);
            ASSERT_NE(block, nullptr) << size;
            std::size_t kept = entry.size < size ? entry.size : size;
            ASSERT_TRUE(holds(block, kept, entry.seed)) << entry.size << " to " << size;
            entry = Live{block, size, step};
        } else {
            block = heapAllocate(size);
            ASSERT_NE(block, nullptr) << size;
            live.push_back(Live{block, size, step});
        }
        EXPECT_TRUE(aligned(block, promisedAlignment(size))) << size;
        fill(block, size, step);
        if (step % 500 == 0) {
            check();
        }
    }
    check();
    for (const Live& entry : live) {
        heapRelease(entry.block);
    }
}

TEST_F(HeapTest, TheGrainLeftBeforeABlockOnAnEightByteBoundaryIsNeverHandedOut) {
    // A loader's contacts: a text of one grain, then a record due on an
    // 8-byte boundary, which leaves a grain before it when the text ended
    // between two; then more texts of one grain. No text may take such a
    // grain, the next contact's included: it would lie among the blocks of
    // an earlier contact. (The first record may follow a block from before
    // the test.)
    constexpr int kContacts = 1000;
    std::vector<void*> texts;
    std::vector<void*> records;
    std::vector<std::uintptr_t> beforeRecords;  // the grain before each record not its own text's
    for (int i = 0; i < kContacts; ++i) {
        texts.push_back(heapAllocate(3));
        records.push_back(heapAllocate(56));
        ASSERT_NE(texts.back(), nullptr);
        ASSERT_NE(records.back(), nullptr);
        auto before = reinterpret_cast<std::uintptr_t>(records.back()) - 4;
        if (i > 0 && before != reinterpret_cast<std::uintptr_t>(texts.back())) {
            beforeRecords.push_back(before);
        }
    }
    for (int i = 0; i < kContacts; ++i) {
        texts.push_back(heapAllocate(3));
        ASSERT_NE(texts.back(), nullptr);
    }
    std::sort(beforeRecords.begin(), beforeRecords.end());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(std::binary_search(beforeRecords.begin(), beforeRecords.end(),
                                        reinterpret_cast<std::uintptr_t>(texts[i])))
            << "text " << i << " took the grain left before a record";
    }
    for (void* block : texts) {
        heapRelease(block);
    }
    for (void* block : records) {
        heapRelease(block);
    }
}

TEST_F(HeapTest, ResizeKeepsTheBytesThatFitAcrossEverySize) {
    // Each step resizes the same text, up and down through small classes,
    // past the largest small one and back.
    const std::size_t kSteps[] = {1,    6,   8,   9, 26, 20, 400, 512,    513,
                                  3000, 600, 300, 5, 13, 16, 12,  100000, 16};
    void* block = nullptr;
    std::size_t held = 0;
    for (std::size_t size : kSteps) {
        SCOPED_TRACE("resized from " + std::to_string(held) + " to " + std::to_string(size));
        void* resized = heapResize(block, size);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(aligned(resized, promisedAlignment(size)));
        std::size_t kept = held < size ? held : size;
        EXPECT_TRUE(holds(resized, kept, 7));
        fill(resized, size, 7);
        block = resized;
        held = size;
    }
    heapRelease(block);
}

TEST_F(HeapTest, TheChosenRequestFailsAndLeavesTheResizedBlockAsItWas) {
    for (std::size_t size : kSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        void* block = heapAllocate(9);
        ASSERT_NE(block, nullptr);
        fill(block, 9, 3);
        heapFailAt(2);
        void* first = heapAllocate(size);
        EXPECT_EQ(heapResize(block, size + 1), nullptr);
        void* third = heapAllocate(size);
        EXPECT_NE(first, nullptr);
        EXPECT_NE(third, nullptr);
        EXPECT_EQ(heapRequests(), 3);
        heapFailAt(0);
        EXPECT_TRUE(holds(block, 9, 3));
        heapRelease(block);
        heapRelease(first);
        heapRelease(third);
    }
}

// The blocks a visit of the marked blocks reaches, in the order reached;
// each one is released as it is reached when `release` is set.
std::vector<void*> visited;
bool releaseVisited = false;

void recordVisit(void* block) {
    visited.push_back(block);
    if (releaseVisited) {
        heapRelease(block);
    }
}

std::vector<void*> visitMarked(bool release) {
    visited.clear();
    releaseVisited = release;
    heapVisitListed(recordVisit);
    return visited;
}

TEST_F(HeapTest, AVisitReachesEachMarkedBlockOnceInAddressOrder) {
    // Blocks of the small sizes and a large one; every other block marked,
    // then one of those unmarked, one released and taken again for its size,
    // and one released with its mark and not taken again: the visit reaches
    // the rest, lowest address first, and leaves none marked.
    std::vector<void*> blocks;
    for (int round = 0; round < 4; ++round) {
        for (std::size_t size : {1, 8, 24, 56, 200, 512, 513, 100000}) {
            blocks.push_back(heapAllocate(size));
            ASSERT_NE(blocks.back(), nullptr);
        }
    }
    // Blocks from malloc (the ones past the arena's largest size, and every
    // block where the address space cannot be reserved) carry no marks, nor
    // does a block of the arena that is not aligned as a record is.
    bool arena = heapMarkListed(blocks[2]);
    heapUnmarkListed(blocks[2]);
    std::vector<void*> expected;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 1) {
            continue;
        }
        bool markable = arena && i % 8 < 6 && aligned(blocks[i], kHeapAlignment);
        EXPECT_EQ(heapMarkListed(blocks[i]), markable) << "block " << i;
        if (markable && i != 2 && i != 4) {
            expected.push_back(blocks[i]);
        }
    }
    EXPECT_EQ(heapUnmarkListed(blocks[2]), arena);
    EXPECT_FALSE(heapUnmarkListed(blocks[2])) << "unmarked already";
    EXPECT_FALSE(heapUnmarkListed(blocks[1])) << "never marked";
    heapRelease(blocks[4]);
    blocks[4] = heapAllocate(24);  // the same size again: it may be the same block, unmarked
    // A block released with its mark, and no request of its size after it.
    auto releasedMarked = std::find(expected.begin(), expected.end(), blocks[12]);
    if (releasedMarked != expected.end()) {
        expected.erase(releasedMarked);
    }
    heapRelease(blocks[12]);
    blocks[12] = nullptr;
    std::sort(expected.begin(), expected.end(), std::less<void*>());

    EXPECT_EQ(visitMarked(false), expected);
    EXPECT_EQ(visitMarked(false), std::vector<void*>{}) << "the first visit took the marks off";
    for (void* block : expected) {
        EXPECT_FALSE(heapUnmarkListed(block));
    }
    for (void* block : blocks) {
        heapRelease(block);
    }
}

TEST_F(HeapTest, AVisitMayReleaseTheBlocksItReaches) {
    long before = heapBlocksInUse();
    std::vector<void*> marked;
    std::vector<std::pair<void*, unsigned>> kept;  // each block with its bytes' seed
    for (unsigned i = 0; i < 300; ++i) {
        void* block = heapAllocate(16 + i % 5 * 8);
        ASSERT_NE(block, nullptr);
        fill(block, 16, i);
        if (i % 3 == 0 && heapMarkListed(block)) {
            marked.push_back(block);
        } else {
            kept.emplace_back(block, i);
        }
    }
    std::sort(marked.begin(), marked.end(), std::less<void*>());
    EXPECT_EQ(visitMarked(true), marked);
    EXPECT_EQ(heapBlocksInUse(), before + static_cast<long>(kept.size()));
    // The released blocks are taken again without harm to the kept ones.
    std::vector<void*> again;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        again.push_back(heapAllocate(16));
        fill(again.back(), 16, 999);
    }
    for (const auto& [block, seed] : kept) {
        EXPECT_TRUE(holds(block, 16, seed)) << "kept block " << seed;
        heapRelease(block);
    }
    for (void* block : again) {
        EXPECT_TRUE(holds(block, 16, 999));
        heapRelease(block);
    }
    EXPECT_EQ(heapBlocksInUse(), before);
}

TEST_F(HeapTest, BlocksInUseFollowEveryTakeAndRelease) {
    long before = heapBlocksInUse();
    void* small = heapAllocate(10);
    void* large = heapAllocate(4000);
    void* grown = heapResize(nullptr, 3);
    EXPECT_EQ(heapBlocksInUse(), before + 3);
    grown = heapResize(grown, 700);  // out of the arena's sizes
    small = heapResize(small, 20);   // to another size class
    large = heapResize(large, 8);    // a block from malloc stays there
    EXPECT_EQ(heapBlocksInUse(), before + 3) << "a resize moves a block, it adds none";
    heapFailAt(1);
    EXPECT_EQ(heapAllocate(10), nullptr);
    heapFailAt(1);
    EXPECT_EQ(heapResize(small, 40), nullptr);
    heapFailAt(0);
    EXPECT_EQ(heapBlocksInUse(), before + 3) << "a refused request changes nothing";
    heapRelease(nullptr);
    heapRelease(small);
    heapRelease(large);
    heapRelease(grown);
    EXPECT_EQ(heapBlocksInUse(), before);
}

TEST_F(HeapTest, AtTheBlockLimitEveryRequestFailsUntilABlockIsReleased) {
    long before = heapBlocksInUse();
    heapLimitBlocks(before + 2);
    void* first = heapAllocate(10);
    void* second = heapResize(nullptr, 4000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    fill(first, 10, 5);
    EXPECT_EQ(heapAllocate(10), nullptr);
    EXPECT_EQ(heapResize(nullptr, 10), nullptr);
    EXPECT_EQ(heapResize(first, 20), nullptr);
    EXPECT_TRUE(holds(first, 10, 5)) << "a refused resize keeps the block";
    EXPECT_EQ(heapBlocksInUse(), before + 2);
    heapRelease(second);
    void* third = heapAllocate(600);
    EXPECT_NE(third, nullptr) << "a released block makes room again";
    heapLimitBlocks(0);
    void* beyond = heapAllocate(10);
    EXPECT_NE(beyond, nullptr) << "0 lifts the limit";
    heapRelease(first);
    heapRelease(third);
    heapRelease(beyond);
}

constexpr int kLeakStatus = 23;  // a leaking run's exit status, LeakSanitizer's own

// Where a memory checker watches the arena, it knows each block's exact
// size; elsewhere these checks have nothing to watch.
bool arenaWatched() {
    void* block = heapAllocate(6);
    std::size_t size = 0;
    bool watched = heapWatchedSize(block, &size) && size == 6;
    heapRelease(block);
    return watched;
}

TEST_F(HeapTest, UnderTheCheckerABlockLeftInUseAtExitFailsTheRun) {
    if (!arenaWatched()) {
        GTEST_SKIP() << "no memory checker watches the arena in this build";
    }
    EXPECT_EXIT(
        {
            char* text = heapText("Smith");
            text[0] = 's';
            std::exit(0);
        },
        testing::ExitedWithCode(kLeakStatus),
        "still in use at exit:.*  6 bytes at 0x[0-9a-f]+: 73 6d 69 74 68 00\n");
}

TEST_F(HeapTest, UnderTheCheckerABlockReleasedTwiceEndsTheRun) {
    if (!arenaWatched()) {
        GTEST_SKIP() << "no memory checker watches the arena in this build";
    }
    void* block = heapAllocate(24);
    heapRelease(block);
    EXPECT_DEATH(heapRelease(block), "which is no block in use");
}

}  // namespace
