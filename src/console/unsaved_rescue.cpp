// SPDX-License-Identifier: GPL-3.0-or-later
// The rescue of unsaved contacts: a file named for the moment, which L can
// load (its name is 25 bytes, 27 with a number), written as a save writes.
#include "console/unsaved_rescue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "console/file_commands.h"

namespace {

constexpr int kStampSize = 32;         // "unsaved-YYMMDD-HHMMSS" and its NUL, with room
constexpr int kPathSize = 4096;        // a folder's path and the file's name
constexpr int kMostNumbers = 99;       // names tried in one folder: no number, then -2 to -99
constexpr mode_t kNewFileMode = 0666;  // as fopen creates a file, less the umask

// The file's name without its ending, from the local time.
bool stampName(char* stamp) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return false;
    }
    return std::strftime(stamp, kStampSize, "unsaved-%y%m%d-%H%M%S", &local) != 0;
}

// Claims a name in `folder` (empty: the current folder) that no file has,
// creating it empty so that nothing else takes it; the path is in `path`.
// False when the folder takes no new file.
bool claimName(const char* folder, const char* stamp, char* path) {
    const char* separator = folder[0] == '\0' ? "" : "/";
    for (int number = 1; number <= kMostNumbers; ++number) {
        int length =
            number == 1
                ? std::snprintf(path, kPathSize, "%s%s%s.xml", folder, separator, stamp)
                : std::snprintf(path, kPathSize, "%s%s%s-%d.xml", folder, separator, stamp, number);
        if (length < 0 || length >= kPathSize) {
            return false;
        }
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Writes the list to a new file in `folder`; true when written.
bool rescueInto(const char* folder, const char* stamp) {
    char path[kPathSize];
    if (!claimName(folder, stamp, path)) {
        return false;
    }
    if (!writeListTo(path)) {
        unlink(path);  // the empty file claimed, or the list's file cut short
        return false;
    }
    std::fprintf(stderr, "contacts: unsaved contacts written to %s\n", path);
    return true;
}

}  // namespace

bool rescueUnsavedContacts() {
    char stamp[kStampSize];
    if (stampName(stamp)) {
        if (rescueInto("", stamp)) {
            return true;
        }
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0' && rescueInto(home, stamp)) {
            return true;
        }
    }
    std::fprintf(stderr, "contacts: unsaved contacts could not be written\n");
    return false;
}
