// SPDX-License-Identifier: GPL-3.0-or-later
// The load's stream over a file descriptor (fopencookie): stdio buffers it
// as any file, and each refill waits for data with the session's signals
// watched, so that a FIFO without a writer, a silent one, or /dev/zero, which
// never ends, can still be given up.
#include "console/load_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/session_signals.h"

namespace {

// The descriptor of the open load source, -1 when none is open; written by
// openLoadSource and closeSource.
int sourceFd = -1;

// Refills the stream's buffer: at most `size` bytes, 0 at the end, -1 on an
// error or when a session signal came while it waited.
ssize_t readSource(void* /*cookie*/, char* buffer, std::size_t size) {
    if (!waitReadable(sourceFd)) {
        errno = EINTR;
        return -1;
    }
    return read(sourceFd, buffer, size);
}

int closeSource(void* /*cookie*/) {
    int closed = close(sourceFd);
    sourceFd = -1;
    return closed;
}

}  // namespace

FILE* openLoadSource(const char* filename) {
    if (sourceFd >= 0) {
        return nullptr;
    }
    // Opened without waiting: a FIFO is then waited for in readSource,
    // where a signal can end the wait.
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    sourceFd = fd;
    cookie_io_functions_t functions{readSource, nullptr, nullptr, closeSource};
    FILE* stream = fopencookie(&sourceFd, "r", functions);
    if (stream == nullptr) {
        closeSource(nullptr);
    }
    return stream;
}

int loadSourceDescriptor() {
    return sourceFd;
}
