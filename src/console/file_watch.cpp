// SPDX-License-Identifier: GPL-3.0-or-later
// The kept file identities: a small fixed table, so that remembering a file
// needs no memory that could fail to come and hold up a save.
#include "console/file_watch.h"

#include <cstdio>

#include "format/file_replace.h"

namespace {

// Places remembered at once. A run that loads and saves more files than this
// forgets the one kept longest ago, whose next save is then not checked.
constexpr int kKeptFiles = 16;

struct KeptFile {
    bool used;              // false: a free entry
    FilePlace place;        // the name a save replaces, links followed
    FileIdentity identity;  // the file there when it was last loaded or saved
    unsigned long kept;     // when it was kept, in the order of keepFile's calls
};

// The table and the count of keepFile's calls; written by keepFile.
KeptFile keptFiles[kKeptFiles] = {};
unsigned long keepings = 0;

// The entry kept for `place`, or null.
KeptFile* findKept(const FilePlace& place) {
    for (KeptFile& entry : keptFiles) {
        if (entry.used && samePlace(entry.place, place)) {
            return &entry;
        }
    }
    return nullptr;
}

// The entry for a place not kept yet: a free one, or the one kept longest ago.
KeptFile* freeEntry() {
    KeptFile* oldest = &keptFiles[0];
    for (KeptFile& entry : keptFiles) {
        if (!entry.used) {
            return &entry;
        }
        if (entry.kept < oldest->kept) {
            oldest = &entry;
        }
    }
    return oldest;
}

// Keeps `identity` for the place of `filename`, or drops the place when the
// identity is not regular. A name that leads nowhere keeps nothing.
void keepFile(const char* filename, const FileIdentity& identity) {
    FilePlace place{};
    if (!findFilePlace(filename, &place)) {
        return;
    }
    KeptFile* entry = findKept(place);
    if (!identity.regular) {
        if (entry != nullptr) {
            entry->used = false;
        }
        return;
    }
    if (entry == nullptr) {
        entry = freeEntry();
    }
    *entry = KeptFile{true, place, identity, ++keepings};
}

}  // namespace

void keepLoadedFile(const char* filename, int fd) {
    keepFile(filename, identityOfOpenFile(fd));
}

void keepSavedFile(const char* filename, const FileIdentity& written) {
    keepFile(filename, written);
}

bool keptFileChanged(const char* filename) {
    FilePlace place{};
    if (!findFilePlace(filename, &place)) {
        return false;
    }
    const KeptFile* entry = findKept(place);
    return entry != nullptr && !sameIdentity(entry->identity, identityOfPath(filename));
}
