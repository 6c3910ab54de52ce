// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on disk through a complete temporary file.
#include "format/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kFileBufferSize = 1 << 16;  // stdio buffer of a written file
// The temporary file's name in the target's folder, as mkstemp takes it: a
// fixed short name rather than one made from the target's, so that it fits
// wherever the target's own name fits.
constexpr char kTemporaryName[] = ".contacts-XXXXXX";
constexpr int kMaxLinks = 40;              // symbolic links followed, as the kernel allows
constexpr mode_t kCreationMode = 0666;     // a new file's mode before the umask
constexpr mode_t kPermissionBits = 07777;  // the mode bits a replaced file keeps
constexpr uid_t kSameOwner = static_cast<uid_t>(-1);  // fchown: leave the owner as it is

using PathBuffer = char[PATH_MAX];

// ---- Where the bytes go ---------------------------------------------------------------

// Copies `from` into `to`; false when it does not fit.
bool copyPath(PathBuffer& to, const char* from) {
    std::size_t length = std::strlen(from);
    if (length >= sizeof to) {
        return false;
    }
    std::memcpy(to, from, length + 1);
    return true;
}

// The length of `path`'s folder part, its last '/' included; 0 for a bare name.
std::size_t folderLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Replaces the link `target` by the name it holds, `content`, which a relative
// link gives from the link's own folder. False when the result is too long.
bool stepThroughLink(PathBuffer& target, const char* content) {
    std::size_t folder = content[0] == '/' ? 0 : folderLength(target);
    std::size_t length = std::strlen(content);
    if (folder + length >= sizeof target) {
        return false;
    }
    std::memcpy(target + folder, content, length + 1);
    return true;
}

// Follows `path` through symbolic links to the name whose file is replaced:
// one that is no link, or names nothing yet (a dangling link's end). The
// link itself stays. False when that name cannot be had (a loop, a name too
// long, a folder that cannot be searched).
bool followLinks(const char* path, PathBuffer& target) {
    if (!copyPath(target, path)) {
        return false;
    }
    for (int links = 0; links <= kMaxLinks; ++links) {
        PathBuffer content;
        ssize_t length = readlink(target, content, sizeof content - 1);
        if (length < 0) {
            // EINVAL: not a link; ENOENT: nothing there yet, or a missing
            // folder, which making the temporary file will find.
            return errno == EINVAL || errno == ENOENT;
        }
        content[length] = '\0';
        if (!stepThroughLink(target, content)) {
            return false;
        }
    }
    return false;
}

// Builds the temporary file's template in the folder of `target`.
bool temporaryBeside(const char* target, PathBuffer& temporary) {
    std::size_t folder = folderLength(target);
    if (folder + sizeof kTemporaryName > sizeof temporary) {
        return false;
    }
    std::memcpy(temporary, target, folder);
    std::memcpy(temporary + folder, kTemporaryName, sizeof kTemporaryName);
    return true;
}

// ---- Writing ----------------------------------------------------------------------------

// Runs the writer and flushes what it wrote; false when anything failed.
bool writeAll(FILE* out, FileWriter write, void* context) {
    bool written = write(out, context);
    return std::fflush(out) == 0 && std::ferror(out) == 0 && written;
}

// Opens a device or FIFO for writing. The open does not wait: a FIFO that no
// process reads fails at once instead of hanging. Then writes wait again, so a
// slow reader is waited for rather than taken for a failure. -1 when the file
// cannot be opened, or has become a regular file since it was looked at.
int openDirectly(const char* path) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat opened {};
    int flags = fstat(fd, &opened) == 0 && !S_ISREG(opened.st_mode) ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes straight into a device or FIFO, which a rename cannot replace.
ReplaceResult writeDirectly(const char* path, FileWriter write, void* context) {
    int fd = openDirectly(path);
    if (fd < 0) {
        return ReplaceResult::kOpenFailed;
    }
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return ReplaceResult::kOpenFailed;
    }
    bool written = writeAll(out, write, context);
    if (std::fclose(out) != 0 || !written) {
        return ReplaceResult::kWriteFailed;
    }
    return ReplaceResult::kReplaced;
}

// Whether an existing file may be opened for writing, tried without emptying it.
bool mayWrite(const char* path) {
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

mode_t creationMode() {
    mode_t mask = umask(0);
    umask(mask);
    return kCreationMode & ~mask;
}

// Gives the temporary file the replaced file's owner and group where the
// saver may set them, else the group alone, which the saver may set when it
// belongs to it. True when at least the group was kept.
bool keepOwnership(int fd, const struct stat& existing) {
    if (fchown(fd, existing.st_uid, existing.st_gid) == 0) {
        return true;
    }
    return fchown(fd, kSameOwner, existing.st_gid) == 0;
}

// Writes into the temporary file `fd` named `temporary`, flushes it to disk
// and renames it over `target`; on any failure the temporary file goes and
// the target is as it was.
ReplaceResult replaceThrough(int fd, const char* temporary, const char* target, mode_t mode,
                             FileWriter write, void* context) {
    // The mode is set after the owner: a change of owner clears the set-id bits.
    FILE* out = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        close(fd);
        unlink(temporary);
        return ReplaceResult::kWriteFailed;
    }
    std::setvbuf(out, nullptr, _IOFBF, kFileBufferSize);
    bool written = writeAll(out, write, context) && fsync(fileno(out)) == 0;
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(temporary, target) != 0) {
        unlink(temporary);
        return ReplaceResult::kWriteFailed;
    }
    return ReplaceResult::kReplaced;
}

// Holds back the signals that end the program by default from the keyboard or
// the session (Ctrl-C, Ctrl-\\, a hang-up, a termination), so that none ends it
// while a temporary file exists; they are delivered once the mask is restored.
// False when the mask could not be changed, and the save goes on without.
bool holdEndingSignals(sigset_t* previous) {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        sigaddset(&ending, signal);
    }
    return sigprocmask(SIG_BLOCK, &ending, previous) == 0;
}

// The replacement through a temporary file, with the ending signals held back.
ReplaceResult replaceThroughTemporary(const char* target, bool exists, const struct stat& existing,
                                      FileWriter write, void* context) {
    // No temporary file beside the target (a read-only folder, no room for
    // another name) leaves the target untouched: writing it in place would
    // lose the old contents to a write that fails half-way.
    PathBuffer temporary;
    int fd = temporaryBeside(target, temporary) ? mkstemp(temporary) : -1;
    if (fd < 0) {
        return ReplaceResult::kOpenFailed;
    }
    if (exists) {
        // What cannot be kept becomes the saver's own; the save goes on.
        keepOwnership(fd, existing);
    }
    return replaceThrough(fd, temporary, target,
                          exists ? existing.st_mode & kPermissionBits : creationMode(), write,
                          context);
}

// The replacement itself, with SIGPIPE already ignored.
ReplaceResult replaceTarget(const char* path, FileWriter write, void* context) {
    struct stat existing {};
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // Through the name as given: a link such as /dev/stdout may lead to a
        // pipe, whose link holds no name to follow.
        return writeDirectly(path, write, context);
    }
    PathBuffer target;
    if (!followLinks(path, target)) {
        return ReplaceResult::kOpenFailed;
    }
    bool exists = stat(target, &existing) == 0;
    if (!exists && errno != ENOENT) {
        return ReplaceResult::kOpenFailed;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return writeDirectly(target, write, context);
    }
    if (exists && !mayWrite(target)) {
        return ReplaceResult::kOpenFailed;
    }
    sigset_t previous;
    bool held = holdEndingSignals(&previous);
    ReplaceResult result = replaceThroughTemporary(target, exists, existing, write, context);
    if (held) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return result;
}

}  // namespace

ReplaceResult replaceFile(const char* path, FileWriter write, void* context) {
    // A reader that goes away makes a write fail with EPIPE instead of ending
    // the process; the caller's own handling of SIGPIPE is back on return.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &previous) != 0) {
        return ReplaceResult::kOpenFailed;
    }
    ReplaceResult result = replaceTarget(path, write, context);
    if (sigaction(SIGPIPE, &previous, nullptr) != 0) {
        // Cannot fail for a valid signal; the result stands either way.
    }
    return result;
}
