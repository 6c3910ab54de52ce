// SPDX-License-Identifier: GPL-3.0-or-later
// The heap's calls to AddressSanitizer and valgrind's memcheck: the one
// place that knows which of them the build has.
#include "format/memory_checker.h"

// The sanitizer's header comes with the compiler (and gives __has_feature to
// a compiler without it); valgrind's is used where the build found it.
#include <sanitizer/asan_interface.h>
#if defined(CONTACTS_HAVE_VALGRIND)
#include <valgrind/memcheck.h>
#endif

namespace {

#if __has_feature(address_sanitizer) || defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
void poison(const void* start, std::size_t bytes) {
    __asan_poison_memory_region(start, bytes);
}
void unpoison(const void* start, std::size_t bytes) {
    __asan_unpoison_memory_region(start, bytes);
}
#else
constexpr bool kAddressSanitizer = false;
void poison(const void* /*start*/, std::size_t /*bytes*/) {}
void unpoison(const void* /*start*/, std::size_t /*bytes*/) {}
#endif

#if defined(CONTACTS_HAVE_VALGRIND)
bool runningOnValgrind() {
    return RUNNING_ON_VALGRIND != 0;
}
void memcheckTaken(const void* block, std::size_t size, std::size_t redzone) {
    VALGRIND_MALLOCLIKE_BLOCK(block, size, redzone, 0);
}
void memcheckResized(const void* block, std::size_t held, std::size_t size, std::size_t redzone) {
    VALGRIND_RESIZEINPLACE_BLOCK(block, held, size, redzone);
}
void memcheckReleased(const void* block, std::size_t redzone) {
    VALGRIND_FREELIKE_BLOCK(block, redzone);
}
void memcheckNoAccess(const void* start, std::size_t bytes) {
    VALGRIND_MAKE_MEM_NOACCESS(start, bytes);
}
void memcheckDefined(const void* start, std::size_t bytes) {
    VALGRIND_MAKE_MEM_DEFINED(start, bytes);
}
#else
// Without valgrind's header the arena runs unseen under valgrind: memcheck
// checks malloc's blocks only.
bool runningOnValgrind() {
    return false;
}
void memcheckTaken(const void* /*block*/, std::size_t /*size*/, std::size_t /*redzone*/) {}
void memcheckResized(const void* /*block*/, std::size_t /*held*/, std::size_t /*size*/,
                     std::size_t /*redzone*/) {}
void memcheckReleased(const void* /*block*/, std::size_t /*redzone*/) {}
void memcheckNoAccess(const void* /*start*/, std::size_t /*bytes*/) {}
void memcheckDefined(const void* /*start*/, std::size_t /*bytes*/) {}
#endif

}  // namespace

bool memoryCheckerWatches() {
    return kAddressSanitizer || runningOnValgrind();
}

bool memoryCheckerMissesArenaLeaks() {
    return kAddressSanitizer;
}

void checkerBlockTaken(void* block, std::size_t size, std::size_t redzone) {
    unpoison(block, size);
    memcheckTaken(block, size, redzone);
}

void checkerBlockResized(void* block, std::size_t held, std::size_t size, std::size_t span,
                         std::size_t redzone) {
    poison(block, span);
    unpoison(block, size);
    memcheckResized(block, held, size, redzone);
}

void checkerBlockReleased(void* block, std::size_t span, std::size_t redzone) {
    poison(block, span);
    memcheckReleased(block, redzone);
}

void checkerHide(const void* start, std::size_t bytes) {
    poison(start, bytes);
    memcheckNoAccess(start, bytes);
}

void checkerShow(const void* start, std::size_t bytes) {
    unpoison(start, bytes);
    memcheckDefined(start, bytes);
}
