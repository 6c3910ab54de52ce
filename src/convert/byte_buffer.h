// SPDX-License-Identifier: GPL-3.0-or-later
// A growable run of bytes on the heap seam, for the converter's readers and writers.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>

#include "format/heap.h"
#include "format/message_sink.h"
#include "format/short_copy.h"

// Bytes read or built so far; may hold NUL bytes, and is not NUL-terminated.
struct ByteBuffer {
    char* bytes;         // heap block of `room` bytes, null until the first append
    std::size_t length;  // bytes in use
    std::size_t room;    // bytes the block has room for
};

// Appends `length` bytes; false after the message "Error Allocating memory"
// (see reportFormatMessage), with the buffer as it was.
bool appendBytes(ByteBuffer* buffer, const char* bytes, std::size_t length);
// Makes room for `more` bytes beyond those in use; false as appendBytes.
bool reserveBytes(ByteBuffer* buffer, std::size_t more);
// Appends one byte; false as appendBytes.
bool appendByte(ByteBuffer* buffer, char byte);
// Appends a NUL-terminated text; false as appendBytes.
bool appendText(ByteBuffer* buffer, const char* text);
// Releases the block and leaves the buffer empty.
void releaseBytes(ByteBuffer* buffer);
// The block of an array of `*room` entries of `entrySize` bytes, grown to
// twice its room (to `first` entries when it has none), with `*room` set to
// match; null after the message "Error allocating memory" (see
// reportFormatMessage), with the array and `*room` as they were.
void* growArray(void* array, int* room, int first, std::size_t entrySize);
// A NUL-terminated heap copy of `length` bytes, a block as strAlloc gives;
// null after the message "Error Allocating memory" when the memory cannot be had.
// In line: it is called for every text of every contact a reader builds.
inline char* copyText(const char* bytes, std::size_t length) {
    // A text of a contact is a strAlloc block; the seam is asked for it
    // directly, as strAlloc would, without the two calls between: a CSV
    // row's texts are short, and those calls were a third of their copy.
    auto* text = length < static_cast<std::size_t>(INT_MAX)
                     ? static_cast<char*>(heapAllocate(length + 1))
                     : nullptr;
    if (text == nullptr) {
        reportFormatMessage("Error Allocating memory");
        return nullptr;
    }
    // Most texts are a field's few bytes, which copyShort moves without the
    // call of memcpy that cost as much as the copy.
    if (length <= kShortCopyMost) {
        copyShort(text, bytes, length);
    } else {
        std::memcpy(text, bytes, length);
    }
    text[length] = '\0';
    return text;
}
