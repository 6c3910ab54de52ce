// SPDX-License-Identifier: GPL-3.0-or-later
// The floor a load of a contacts file is measured against: the least work
// that reads every byte of the file and looks at each, without parsing or
// keeping anything. It read()s the file in blocks of 1 MiB and counts its
// '<' with memchr, then prints the count.
//
// Usage: byte_scan_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;  // bytes read at a time
constexpr int kUsageStatus = 2;                            // wrong arguments
constexpr int kReadStatus = 1;                             // the file could not be read

// The '<' bytes of `length` bytes at `block`.
long countMarks(const char* block, std::size_t length) {
    long marks = 0;
    const char* end = block + length;
    for (const char* at = block; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            break;
        }
        ++marks;
    }
    return marks;
}

// Reads the open file to its end; the count of its '<', or -1 on a read error.
long scanFile(int file) {
    std::unique_ptr<char[]> block(new char[kBlockBytes]);
    long marks = 0;
    for (;;) {
        ssize_t got = read(file, block.get(), kBlockBytes);
        if (got == 0) {
            return marks;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        marks += countMarks(block.get(), static_cast<std::size_t>(got));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: byte_scan_floor FILE\n");
        return kUsageStatus;
    }
    int file = open(argv[1], O_RDONLY);
    if (file < 0) {
        std::perror(argv[1]);
        return kReadStatus;
    }
    long marks = scanFile(file);
    close(file);
    if (marks < 0) {
        std::perror(argv[1]);
        return kReadStatus;
    }
    std::printf("%ld\n", marks);
    return 0;
}
