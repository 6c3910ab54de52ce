// SPDX-License-Identifier: GPL-3.0-or-later
// Output gathered in large buffers and written to its stream in large
// pieces: listing or saving a large list costs a few writes, not a call per
// character.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/records.h"

// The bytes one buffer gathers before it is written.
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;

// Starts gathering output for `stream`; what is still gathered for another
// stream is written there first.
void beginOutput(FILE* stream);
// Room for `length` more bytes at the end of the output, which the caller
// fills at once, writing the buffer out first when it is too full; null when
// `length` is more than a whole buffer holds (see putBytes).
char* outputRoom(std::size_t length);
// Adds `length` bytes of any length.
void putBytes(const char* data, std::size_t length);
// Writes what is gathered to the stream; false when a write fell short, now
// or since beginOutput.
bool endOutput();

// Copies `length` bytes into room taken with outputRoom; the copy's end.
inline char* copyTo(char* at, const char* data, std::size_t length) {
    std::memcpy(at, data, length);
    return at + length;
}
// Copies a string literal, its length known here, into such room; the copy's end.
template <std::size_t size>
char* copyLiteral(char* at, const char (&text)[size]) {
    return copyTo(at, text, size - 1);
}
