// SPDX-License-Identifier: GPL-3.0-or-later
// Output gathered in a large buffer and written to its stream in large
// pieces: listing or saving a large list costs a few writes, not a call per
// character.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

// The bytes the buffer gathers before it is written.
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;

// Bytes to be added: where they are and how many.
struct OutputPiece {
    const char* data;
    std::size_t length;
};

// Starts gathering output for `stream`; what is still gathered for another
// stream is written there first.
void beginOutput(FILE* stream);
// Adds `length` bytes, writing the buffer out whenever it fills; a piece
// longer than the whole buffer is written as it is.
void putBytes(const char* data, std::size_t length);
// Adds `count` pieces one after another, as putBytes adds each.
void putPieces(const OutputPiece* pieces, std::size_t count);
// Writes what is gathered to the stream; false when a write fell short, now
// or since beginOutput.
bool endOutput();

// Adds NUL-terminated texts one after another, without their NULs: a line
// of a listing or of the contacts file in one call.
template <typename... Texts>
void putTexts(Texts... texts) {
    const OutputPiece pieces[] = {{texts, std::strlen(texts)}...};
    putPieces(pieces, sizeof...(texts));
}
