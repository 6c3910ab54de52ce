// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on disk so that it holds either its old bytes or the new ones
// whole, never a mix, and telling one version of a file from another.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <ctime>

// How a replacement ended.
enum class ReplaceResult {
    kReplaced,     // the new bytes are in place and on disk
    kOpenFailed,   // the target or a temporary file beside it could not be opened or
                   // created; the target is untouched
    kWriteFailed,  // a write, flush, sync, close or rename failed after the open; a
                   // replaced file is untouched and the temporary file removed
    kNotSynced     // the new file is in place, but its folder could not be synced:
                   // after a crash the name may still lead to the old file
};

// One version of a regular file: which file it is, its size and its last
// modification, to the nanosecond.
struct FileIdentity {
    bool regular;       // false: nothing there, or no regular file (the rest is zero)
    dev_t device;       // the file system
    ino_t inode;        // the file on it
    off_t size;         // its bytes
    timespec modified;  // its last modification
};

// The name whose file a replacement of some path takes over, links followed:
// the folder it stands in, by device and inode, and its last component.
struct FilePlace {
    dev_t folderDevice;
    ino_t folderInode;
    char name[NAME_MAX + 1];
};

// Writes the file's whole content to `out`; false when a write failed.
using FileWriter = bool (*)(FILE* out, void* context);

// Writes `path` through `write`; prints nothing. A regular file (or a new one)
// gets the bytes only through a complete temporary file in its folder, synced
// and renamed over it, keeping its mode and, where the caller may set them,
// its owner and group; then the folder is synced, so that the rename outlives
// a crash. A symbolic link's target is replaced, the link kept. Devices and
// FIFOs are written directly, a FIFO only when a process reads it. SIGPIPE and
// SIGXFSZ are ignored while writing, so a reader that goes away or the file
// size limit is a failed write; SIGINT, SIGQUIT, SIGHUP and SIGTERM wait while
// a temporary file exists. When `written` is given, it receives the identity
// of the file renamed into place (kReplaced, kNotSynced), and otherwise one
// that is not regular.
ReplaceResult replaceFile(const char* path, FileWriter write, void* context,
                          FileIdentity* written = nullptr);

// Finds the place whose file replaceFile(path) would replace; false when the
// name leads nowhere (a loop of links, a missing or unsearchable folder).
bool findFilePlace(const char* path, FilePlace* place);
// Whether two places are the same name in the same folder.
bool samePlace(const FilePlace& one, const FilePlace& other);
// The identity of the file `path` leads to now, links followed.
FileIdentity identityOfPath(const char* path);
// The identity of the open file `fd`.
FileIdentity identityOfOpenFile(int fd);
// Whether two identities are the same version of one regular file.
bool sameIdentity(const FileIdentity& one, const FileIdentity& other);
