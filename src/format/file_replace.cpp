// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on disk through a complete temporary file, and the
// identities that tell one version of a file from another.
#include "format/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr std::size_t kFileBufferSize = std::size_t{1} << 16;  // stdio buffer of a written file

// The stdio buffer of the file being written, given to stdio: without a
// buffer given, stdio ignores the size asked for and writes through one of
// the file system's block size (4 KiB), two write calls for each large piece.
// One file is written at a time, and closed before the next.
char fileBuffer[kFileBufferSize];
// The temporary file's name in the target's folder, as mkstemp takes it: a
// fixed short name rather than one made from the target's, so that it fits
// wherever the target's own name fits.
constexpr char kTemporaryName[] = ".contacts-XXXXXX";
constexpr int kMaxLinks = 40;              // symbolic links followed, as the kernel allows
constexpr mode_t kCreationMode = 0666;     // a new file's mode before the umask
constexpr mode_t kPermissionBits = 07777;  // the mode bits a replaced file keeps
constexpr uid_t kSameOwner = static_cast<uid_t>(-1);  // fchown: leave the owner as it is

// The signals whose default would end the process at a failed write: a
// reader that went away (SIGPIPE) and the file size limit (SIGXFSZ). Ignored,
// they make the write fail with EPIPE or EFBIG instead.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kWriteSignalCount = sizeof kWriteSignals / sizeof kWriteSignals[0];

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

// Copies the folder part of `target` into `folder`: "." for a bare name.
void folderOf(const char* target, PathBuffer& folder) {
    std::size_t length = folderLength(target);
    if (length == 0) {
        std::memcpy(folder, ".", 2);
        return;
    }
    std::memcpy(folder, target, length);
    folder[length] = '\0';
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

// The identity of a file with the status `info`.
FileIdentity identityOfStatus(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return FileIdentity{};
    }
    return FileIdentity{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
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

// Syncs the folder of `target`, so that a new name in it outlives a crash. A
// file system that cannot sync a folder at all (EINVAL) keeps its names by
// other means and counts as synced.
bool syncFolder(const char* target) {
    PathBuffer folder;
    folderOf(target, folder);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    return close(fd) == 0 && synced;
}

// Writes the temporary file `out` whole, syncs it to disk and takes its
// identity; false when anything failed. The file stays open.
bool writeTemporary(FILE* out, FileWriter write, void* context, FileIdentity* written) {
    std::setvbuf(out, fileBuffer, _IOFBF, kFileBufferSize);
    if (!writeAll(out, write, context) || fsync(fileno(out)) != 0) {
        return false;
    }
    *written = identityOfOpenFile(fileno(out));
    return written->regular;
}

// Writes into the temporary file `fd` named `temporary`, flushes it to disk,
// renames it over `target` and syncs the folder; on a failure before the
// rename the temporary file goes and the target is as it was.
ReplaceResult replaceThrough(int fd, const char* temporary, const char* target, mode_t mode,
                             FileWriter write, void* context, FileIdentity* written) {
    // The mode is set after the owner: a change of owner clears the set-id bits.
    FILE* out = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        close(fd);
        unlink(temporary);
        return ReplaceResult::kWriteFailed;
    }
    bool complete = writeTemporary(out, write, context, written);
    complete = std::fclose(out) == 0 && complete;
    if (!complete || std::rename(temporary, target) != 0) {
        unlink(temporary);
        *written = FileIdentity{};
        return ReplaceResult::kWriteFailed;
    }
    return syncFolder(target) ? ReplaceResult::kReplaced : ReplaceResult::kNotSynced;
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
                                      FileWriter write, void* context, FileIdentity* written) {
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
                          context, written);
}

// The replacement itself, with SIGPIPE and SIGXFSZ already ignored.
ReplaceResult replaceTarget(const char* path, FileWriter write, void* context,
                            FileIdentity* written) {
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
    ReplaceResult result =
        replaceThroughTemporary(target, exists, existing, write, context, written);
    if (held) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return result;
}

// Ignores the write signals, keeping their previous actions; false (and none
// changed) when that cannot be done.
bool ignoreWriteSignals(struct sigaction (&previous)[kWriteSignalCount]) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < kWriteSignalCount; ++i) {
        if (sigaction(kWriteSignals[i], &ignore, &previous[i]) != 0) {
            for (int j = 0; j < i; ++j) {
                sigaction(kWriteSignals[j], &previous[j], nullptr);
            }
            return false;
        }
    }
    return true;
}

}  // namespace

ReplaceResult replaceFile(const char* path, FileWriter write, void* context,
                          FileIdentity* written) {
    FileIdentity unused{};
    FileIdentity* identity = written != nullptr ? written : &unused;
    *identity = FileIdentity{};
    // The caller's own handling of the write signals is back on return.
    struct sigaction previous[kWriteSignalCount];
    if (!ignoreWriteSignals(previous)) {
        return ReplaceResult::kOpenFailed;
    }
    ReplaceResult result = replaceTarget(path, write, context, identity);
    for (int i = 0; i < kWriteSignalCount; ++i) {
        // Cannot fail for a valid signal; the result stands either way.
        sigaction(kWriteSignals[i], &previous[i], nullptr);
    }
    return result;
}

// ---- Identities -------------------------------------------------------------------------

bool findFilePlace(const char* path, FilePlace* place) {
    PathBuffer target;
    if (!followLinks(path, target)) {
        return false;
    }
    const char* name = target + folderLength(target);
    std::size_t length = std::strlen(name);
    PathBuffer folder;
    folderOf(target, folder);
    struct stat info {};
    if (length == 0 || length >= sizeof place->name || stat(folder, &info) != 0) {
        return false;
    }
    place->folderDevice = info.st_dev;
    place->folderInode = info.st_ino;
    std::memcpy(place->name, name, length + 1);
    return true;
}

bool samePlace(const FilePlace& one, const FilePlace& other) {
    return one.folderDevice == other.folderDevice && one.folderInode == other.folderInode &&
           std::strcmp(one.name, other.name) == 0;
}

FileIdentity identityOfPath(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 ? identityOfStatus(info) : FileIdentity{};
}

FileIdentity identityOfOpenFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? identityOfStatus(info) : FileIdentity{};
}

bool sameIdentity(const FileIdentity& one, const FileIdentity& other) {
    return one.regular && other.regular && one.device == other.device && one.inode == other.inode &&
           one.size == other.size && one.modified.tv_sec == other.modified.tv_sec &&
           one.modified.tv_nsec == other.modified.tv_nsec;
}
