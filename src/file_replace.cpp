// Replacing a file on disk through a complete temporary file.
#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFileBufferSize = 1 << 16;  // stdio buffer of a written file
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr mode_t kCreationMode = 0666;     // a new file's mode before the umask
constexpr mode_t kPermissionBits = 07777;  // the mode bits a replaced file keeps

// Runs the writer and flushes what it wrote; false when anything failed.
bool writeAll(FILE* out, FileWriter write, void* context) {
    bool written = write(out, context);
    return std::fflush(out) == 0 && std::ferror(out) == 0 && written;
}

// Writes straight into `path`, for targets that cannot be replaced by a
// rename (devices, pipes, or no room for a temporary file).
ReplaceResult writeDirectly(const char* path, FileWriter write, void* context) {
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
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
    int fd = open(path, O_WRONLY | O_CLOEXEC);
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

// Writes into the temporary file `fd` named `temporary`, flushes it to disk
// and renames it over `target`; on any failure the temporary file goes.
ReplaceResult replaceThrough(int fd, const char* temporary, const char* target, mode_t mode,
                             FileWriter write, void* context) {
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

}  // namespace

ReplaceResult replaceFile(const char* path, FileWriter write, void* context) {
    struct stat existing {};
    bool exists = stat(path, &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return writeDirectly(path, write, context);
    }
    if (exists && !mayWrite(path)) {
        return ReplaceResult::kOpenFailed;
    }
    // A symlink's target is replaced, not the link; a dangling link is
    // written through, as opening it would.
    char target[PATH_MAX];
    struct stat link {};
    if (exists) {
        if (realpath(path, target) == nullptr) {
            return writeDirectly(path, write, context);
        }
    } else if (lstat(path, &link) == 0 || std::strlen(path) >= sizeof target) {
        return writeDirectly(path, write, context);
    } else {
        std::strcpy(target, path);
    }
    char temporary[PATH_MAX + sizeof kTemporarySuffix];
    std::snprintf(temporary, sizeof temporary, "%s%s", target, kTemporarySuffix);
    int fd = mkstemp(temporary);
    if (fd < 0) {
        return writeDirectly(path, write, context);
    }
    if (exists) {
        // Keep the old file's owner where we may; its mode is kept below.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Not the owner's to give: the new file stays ours.
        }
    }
    return replaceThrough(fd, temporary, target,
                          exists ? existing.st_mode & kPermissionBits : creationMode(), write,
                          context);
}
