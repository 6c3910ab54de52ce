// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer of the list's display and of the contacts file's writer.
#include "output_buffer.h"

#include <cstring>

namespace {

constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;  // bytes gathered per write
constexpr int kWindowSize = 32;  // contacts whose memory is asked for before their output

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

// Asks for the blocks of a contact whose record is at hand: its texts and its
// attribute array (the attribute texts lie next to them when the loader made
// them).
void prefetchContact(const Contact* contact) {
    __builtin_prefetch(contact->last);
    __builtin_prefetch(contact->first);
    __builtin_prefetch(contact->phone);
    __builtin_prefetch(contact->list);
}

void gatherList(const Contact* first, void (*gather)(const Contact* contact)) {
    // A list loaded from a file in another order lies all over memory. The
    // walk runs a window ahead of the output: each contact written out makes
    // room for the one a window further on, whose memory is asked for then,
    // so that fetching it overlaps the writing of those in between.
    const Contact* window[kWindowSize];
    int waiting = 0;
    const Contact* ahead = first;
    for (; ahead != nullptr && waiting < kWindowSize; ahead = ahead->next) {
        prefetchContact(ahead);
        window[waiting++] = ahead;
    }
    for (int oldest = 0; waiting > 0; oldest = (oldest + 1) % kWindowSize) {
        const Contact* current = window[oldest];
        if (ahead != nullptr) {
            prefetchContact(ahead);
            window[oldest] = ahead;
            ahead = ahead->next;
        } else {
            --waiting;
        }
        gather(current);
    }
}

bool endOutput() {
    bool whole = writeGathered() && !shortWrite;
    target = nullptr;
    return whole;
}
