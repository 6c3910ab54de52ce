// SPDX-License-Identifier: GPL-3.0-or-later
// A growable run of bytes on the heap seam.
#include "convert/byte_buffer.h"

#include <cstdio>
#include <cstring>

#include "format/heap.h"
#include "format/message_sink.h"

namespace {

// Appends collect bytes in one block that doubles when full, so the cost of copying stays small
// per byte. The append functions make room through reserveBytes before they write, and a failed
// growth leaves the contents and length as they were. growArray applies the same doubling to an
// array whose pointer and room the caller keeps.
constexpr std::size_t kFirstRoom = 256;  // bytes a buffer first has room for

}  // namespace

bool reserveBytes(ByteBuffer* buffer, std::size_t more) {
    // Subtracting cannot wrap while length stays within room, whereas length + more could.
    if (buffer->room - buffer->length >= more) {
        return true;
    }
    std::size_t room = buffer->room == 0 ? kFirstRoom : buffer->room;
    // With room 256, length 200 and more 400, room goes to 512 (312 free), then 1024 (824 free).
    while (room - buffer->length < more) {
        room *= 2;
    }
    void* grown = heapResize(buffer->bytes, room);
    if (grown == nullptr) {
        reportFormatMessage("Error Allocating memory");
        return false;
    }
    buffer->bytes = static_cast<char*>(grown);
    buffer->room = room;
    return true;
}

bool appendBytes(ByteBuffer* buffer, const char* bytes, std::size_t length) {
    if (length == 0) {
        return true;
    }
    if (!reserveBytes(buffer, length)) {
        return false;
    }
    std::memcpy(buffer->bytes + buffer->length, bytes, length);
    buffer->length += length;
    return true;
}

bool appendByte(ByteBuffer* buffer, char byte) {
    if (buffer->length == buffer->room && !reserveBytes(buffer, 1)) {
        return false;
    }
    buffer->bytes[buffer->length++] = byte;
    return true;
}

bool appendText(ByteBuffer* buffer, const char* text) {
    return appendBytes(buffer, text, std::strlen(text));
}

void releaseBytes(ByteBuffer* buffer) {
    heapRelease(buffer->bytes);
    *buffer = ByteBuffer{nullptr, 0, 0};
}

// The caller must store the returned pointer; on null, *room is unchanged.
void* growArray(void* array, int* room, int first, std::size_t entrySize) {
    int bigger = *room == 0 ? first : *room * 2;
    void* grown = heapResize(array, entrySize * static_cast<std::size_t>(bigger));
    if (grown == nullptr) {
        reportFormatMessage("Error allocating memory");  // the converter's report, as it sets
        return nullptr;
    }
    *room = bigger;
    return grown;
}
