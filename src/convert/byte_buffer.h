// SPDX-License-Identifier: GPL-3.0-or-later
// A growable run of bytes on the heap seam, for the converter's readers and writers.
#pragma once

#include <cstddef>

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
// A NUL-terminated heap copy of `length` bytes, a block as strAlloc gives;
// null after the message "Error Allocating memory" when the memory cannot be had.
char* copyText(const char* bytes, std::size_t length);
