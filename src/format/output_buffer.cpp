// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer of the list's display and of the contacts file's writer.
//
// Output is gathered in one buffer and written where it fills. Once a write
// falls short the rest of the output is dropped: the stream has refused it,
// and endOutput says so. A display into a closed pipe ends the program by
// SIGPIPE at its first write, as any console program's output does.
#include "format/output_buffer.h"

#include <cstring>

#include "format/memory_checker.h"

namespace outputtext {
const char kNoBytes[kOutputSlack] = {};

bool readsPastTextsAllowed() {
    static const bool allowed = !memoryCheckerWatches();
    return allowed;
}
}  // namespace outputtext

namespace {

// The output being gathered; beginOutput, putBytes, putPieces and endOutput
// change it.
FILE* target = nullptr;                        // where the gathered bytes go, null between outputs
std::size_t gathered = 0;                      // bytes waiting at the start of `bytes`
bool refused = false;                          // a write to `target` fell short since beginOutput
char bytes[kOutputBufferSize + kOutputSlack];  // the slack: see kOutputSlack

// Writes `length` bytes to the stream, unless it has refused bytes already.
void writeOut(const char* data, std::size_t length) {
    if (target == nullptr || refused || length == 0) {
        return;
    }
    refused = std::fwrite(data, 1, length, target) != length;
}

// Writes the gathered bytes and empties the buffer.
void writeGathered() {
    writeOut(bytes, gathered);
    gathered = 0;
}

}  // namespace

void beginOutput(FILE* stream) {
    writeGathered();
    target = stream;
    refused = false;
}

void putBytes(const char* data, std::size_t length) {
    if (length > kOutputBufferSize - gathered) {
        writeGathered();
        if (length > kOutputBufferSize) {
            writeOut(data, length);
            return;
        }
    }
    std::memcpy(bytes + gathered, data, length);
    gathered += length;
}

void putPieces(const OutputPiece* pieces, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += pieces[i].length;
    }
    if (total > kOutputBufferSize - gathered) {
        for (std::size_t i = 0; i < count; ++i) {
            putBytes(pieces[i].data, pieces[i].length);
        }
        return;
    }
    char* at = bytes + gathered;
    for (std::size_t i = 0; i < count; ++i) {
        outputtext::copyText(at, pieces[i].data, pieces[i].length);
        at += pieces[i].length;
    }
    gathered += total;
}

char* takeRoom(std::size_t length) {
    if (length > kOutputBufferSize - gathered) {
        writeGathered();
        if (length > kOutputBufferSize) {
            return nullptr;
        }
    }
    char* room = bytes + gathered;
    gathered += length;
    return room;
}

bool endOutput() {
    writeGathered();
    target = nullptr;
    return !refused;
}
