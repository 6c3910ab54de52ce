// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer of the list's display and of the contacts file's writer.
#include "output_buffer.h"

#include <cstring>

namespace {

constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;  // bytes gathered per write

// The one output buffer; beginOutput, outputRoom, putBytes and endOutput change it.
FILE* target = nullptr;         // where the gathered bytes go, null between outputs
std::size_t gathered = 0;       // bytes waiting at the start of `bytes`
bool shortWrite = false;        // a write since beginOutput fell short
char bytes[kOutputBufferSize];  // the bytes gathered

// Writes `length` bytes to the target; false when the write fell short.
bool writeOut(const char* data, std::size_t length) {
    if (length == 0 || target == nullptr) {
        return true;
    }
    bool whole = std::fwrite(data, 1, length, target) == length;
    shortWrite = shortWrite || !whole;
    return whole;
}

bool writeGathered() {
    bool whole = writeOut(bytes, gathered);
    gathered = 0;
    return whole;
}

}  // namespace

void beginOutput(FILE* stream) {
    writeGathered();
    target = stream;
    shortWrite = false;
}

char* outputRoom(std::size_t length) {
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

void putBytes(const char* data, std::size_t length) {
    char* room = outputRoom(length);
    if (room == nullptr) {
        writeOut(data, length);  // larger than the buffer: written as it is
        return;
    }
    std::memcpy(room, data, length);
}

bool endOutput() {
    bool whole = writeGathered() && !shortWrite;
    target = nullptr;
    return whole;
}
