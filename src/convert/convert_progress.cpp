// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's progress line: shown on a terminal once a conversion has
// run for a second, redrawn a few times a second, erased at the end.
#include "convert/convert_progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// One conversion's progress; beginProgress sets it, showProgress and
// endProgress update it.
bool onTerminal = false;        // standard error is a terminal
FILE* progressInput = nullptr;  // the input, for the share read; null when unknown
long long inputSize = 0;        // the input's size in bytes; 0 when unknown
long long startedAt = 0;        // when the conversion began, in milliseconds
long long drawnAt = 0;          // when the line was last drawn; 0 before the first time
long calls = 0;                 // showProgress calls since the last look at the clock
long writingTotal = -1;         // contacts to write, once progressWriting has been called; else -1

constexpr long long kQuietMilliseconds = 1000;  // no line before a conversion has run this long
constexpr long long kRedrawMilliseconds = 250;  // time between two drawings of the line
constexpr long kCallsPerClockRead = 512;        // calls between two looks at the clock
constexpr long long kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr long long kPercent = 100;

long long nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * kMillisecondsPerSecond +
           now.tv_nsec / kNanosecondsPerMillisecond;
}

void drawLine(long contacts) {
    if (writingTotal >= 0) {
        std::fprintf(stderr, "\r%ld of %ld contacts written\033[K", contacts, writingTotal);
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "\r%ld contacts read", contacts);
    if (inputSize > 0 && progressInput != nullptr) {
        long long position = ftello(progressInput);
        if (position >= 0 && position <= inputSize) {
            std::fprintf(stderr, ", %lld%% of the input read", position * kPercent / inputSize);
        }
    }
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace

void beginProgress(FILE* input) {
    onTerminal = isatty(STDERR_FILENO) == 1;
    progressInput = input;
    inputSize = 0;
    struct stat status {};
    if (input != nullptr && fstat(fileno(input), &status) == 0 && S_ISREG(status.st_mode)) {
        inputSize = static_cast<long long>(status.st_size);
    }
    startedAt = nowMilliseconds();
    drawnAt = 0;
    calls = 0;
    writingTotal = -1;
}

void progressWriting(long total) {
    writingTotal = total;
    progressInput = nullptr;
}

void progressReadingFrom(FILE* stream) {
    if (stream != progressInput) {
        progressInput = nullptr;
    }
}

void showProgress(long contacts) {
    if (!onTerminal || ++calls < kCallsPerClockRead) {
        return;
    }
    calls = 0;
    long long now = nowMilliseconds();
    if (now - startedAt < kQuietMilliseconds || now - drawnAt < kRedrawMilliseconds) {
        return;
    }
    drawnAt = now;
    drawLine(contacts);
}

void endProgress() {
    if (onTerminal && drawnAt != 0) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawnAt = 0;
}
