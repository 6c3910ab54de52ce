// SPDX-License-Identifier: GPL-3.0-or-later
// The allocation seam: blocks of every size keep their bytes and stay apart
// through resizes and reuse, and the chosen request fails whatever the size.
#include "heap.h"

#include <cstddef>
#include <cstring>
#include <string>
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

// Sizes around the small classes' steps and their largest, and large ones.
const std::size_t kSizes[] = {0,  1,  7,   8,   9,   15,  16,   17,    24,
                              56, 57, 400, 511, 512, 513, 4096, 100000};

TEST_F(HeapTest, BlocksOfEverySizeKeepTheirBytesBesideEachOther) {
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : kSizes) {
            void* block = heapAllocate(size);
            ASSERT_NE(block, nullptr) << size;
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

TEST_F(HeapTest, ResizeKeepsTheBytesThatFitAcrossEverySize) {
    // Each step resizes the same text, up and down through small classes,
    // past the largest small one and back.
    const std::size_t kSteps[] = {1, 6, 8, 9, 26, 20, 400, 512, 513, 3000, 600, 300, 5, 100000, 16};
    void* block = nullptr;
    std::size_t held = 0;
    for (std::size_t size : kSteps) {
        SCOPED_TRACE("resized from " + std::to_string(held) + " to " + std::to_string(size));
        void* resized = heapResize(block, size);
        ASSERT_NE(resized, nullptr);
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

}  // namespace
