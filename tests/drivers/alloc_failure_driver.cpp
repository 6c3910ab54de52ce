// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a whole console session with one chosen allocation failing.
//
// Usage: contacts_alloc_driver K [DUMP_FILE]
// K (or, without arguments, the variable CONTACTS_FAIL_AT) is the allocation
// request that fails, counted from the start of the session: 1 is the very
// first, 0 none. The session is read from standard input, as the program
// reads it, and must end with the end of input. Then, before anything is
// released, the list is checked (see listcheck::listHolds) and written to
// DUMP_FILE (standard error without it): a first line "requests N", the
// number of allocation requests the session made, then one line per contact.
// Exit status 0 when the list holds, 3 when it does not, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>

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

const char* dumpPath = nullptr;  // where endOfInput writes the list, null for stderr

}  // namespace

void endOfInput() {
    long requests = heapRequests();
    std::fflush(stdout);
    std::FILE* dump = dumpPath == nullptr ? stderr : std::fopen(dumpPath, "w");
    if (dump == nullptr) {
        std::perror(dumpPath);
        std::exit(2);
    }
    bool holds = listcheck::listHolds(dump);
    std::fprintf(dump, "requests %ld\n", requests);
    listcheck::dumpList(dump);
    if (dump != stderr && std::fclose(dump) != 0) {
        std::perror(dumpPath);
        std::exit(2);
    }
    if (!holds) {
        std::fprintf(stderr, "the list is broken at the end of input; see the dump\n");
        std::exit(3);
    }
    releaseContacts();
    stack_init();
    std::exit(0);
}

int main(int argc, char** argv) {
    const char* failAt = argc > 1 ? argv[1] : std::getenv("CONTACTS_FAIL_AT");
    if (failAt == nullptr || argc > 3) {
        std::fprintf(stderr, "usage: %s K [DUMP_FILE]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    long k = std::strtol(failAt, &end, 10);
    if (*failAt == '\0' || *end != '\0' || k < 0) {
        std::fprintf(stderr, "%s: K must be a number of 0 or more, not \"%s\"\n", argv[0], failAt);
        return 2;
    }
    dumpPath = argc > 2 ? argv[2] : nullptr;
    heapFailAt(k);
    int status = runShell();
    std::fprintf(stderr, "the session quit before its end of input\n");
    return status == 0 ? 4 : status;
}
