// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes whole console sessions: each input is everything typed at the
// keyboard, read until it ends.
//
// Sessions run inside a scratch folder of their own, emptied before each run.
// Every '/' of the input is turned into '_', so that no file name typed can
// reach outside it. The session runs once as typed and once more with one
// allocation made to fail, picked by the input's hash among the requests the
// first run made. At the end of input the list must hold its invariants.
//
// Memory runs out for a session at kSessionBlocks blocks in use. Without a
// bound, a few bytes of input make the list grow without end: each save and
// load of the same file doubles it, and forty of them fill any memory.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "console/shell.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"
#include "list_check.h"

namespace {

// Blocks a session may hold at once: a few thousand contacts, enough for the
// list's index and its walks to pass their larger sizes.
constexpr long kSessionBlocks = 20000;

std::string scratch;    // this process's scratch folder
std::string inputPath;  // the session's bytes, beside the folder the session runs in
std::jmp_buf ended;     // where endOfInput returns to

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_console: %s\n", what);
        std::abort();
    }
}

// Removes every file the last session left in the working folder.
void emptyWorkFolder() {
    DIR* folder = opendir(".");
    require(folder != nullptr, "cannot list the scratch folder");
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            unlink(entry->d_name);
        }
    }
    closedir(folder);
}

void removeScratch() {
    emptyWorkFolder();
    unlink(inputPath.c_str());
    if (chdir(scratch.c_str()) == 0) {
        rmdir("work");
        rmdir(scratch.c_str());
    }
}

// Runs one session on `typed`, with the `failAt`-th allocation failing (0: none).
void runSession(const std::string& typed, long failAt) {
    emptyWorkFolder();
    std::FILE* input = std::fopen(inputPath.c_str(), "wb");
    require(input != nullptr, "cannot write the session's input");
    std::fwrite(typed.data(), 1, typed.size(), input);
    require(std::fclose(input) == 0, "cannot write the session's input");
    require(std::freopen(inputPath.c_str(), "rb", stdin) != nullptr, "cannot read the session");
    heapFailAt(failAt);
    heapLimitBlocks(kSessionBlocks);
    if (setjmp(ended) == 0) {
        require(runShell() == 0, "the session ended with a status other than 0");
        require(editHead(nullptr, kHeadGet) == nullptr && contactCount() == 0,
                "quitting left contacts in the list");
    }
    stack_init();
    releaseContacts();
    heapFailAt(0);
}

std::uint64_t hashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// The session's end of input: the list must hold, then everything is released
// and the session returns to runSession instead of ending the process.
void endOfInput() {
    require(listcheck::listHolds(stderr), "the list is broken at the end of input");
    releaseContacts();
    stack_init();
    std::fflush(stdout);
    std::longjmp(ended, 1);
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    struct stat shm {};
    // A folder in memory keeps the fsync of every save cheap.
    std::string base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/contacts-fuzz-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
    scratch = pattern;
    inputPath = scratch + "/input";
    require(
        mkdir((scratch + "/work").c_str(), 0700) == 0 && chdir((scratch + "/work").c_str()) == 0,
        "cannot enter the scratch folder");
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence stdout");
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string typed(reinterpret_cast<const char*>(data), size);
    for (char& c : typed) {
        if (c == '/') {
            c = '_';
        }
    }
    runSession(typed, 0);
    long requests = heapRequests();
    if (requests > 0) {
        runSession(typed,
                   1 + static_cast<long>(hashOf(typed) % static_cast<std::uint64_t>(requests)));
    }
    return 0;
}
