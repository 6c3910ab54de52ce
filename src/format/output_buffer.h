// SPDX-License-Identifier: GPL-3.0-or-later
// Output gathered in a large buffer and written to its stream in large
// pieces: listing or saving a large list costs a few writes, not a call per
// character.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "format/short_copy.h"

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

// Room for `length` more bytes at the end of what is gathered, the buffer
// written out first when they do not fit: where the caller is to put exactly
// `length` bytes. Null when `length` is more than the whole buffer holds.
char* takeRoom(std::size_t length);

namespace outputtext {

// A text of putTexts is a pointer to a NUL-terminated text, or an array that
// the text fills up to its NUL, as a string literal or a run of markup does.
// An array's length is known when the program is compiled, so its copy is a
// few moves of a fixed size instead of a search for its end and a copy
// whose size decides the path it takes.
template <typename Text>
std::size_t length(const Text& text) {
    if constexpr (std::is_array_v<Text>) {
        return std::extent_v<Text> - 1;
    } else {
        return std::strlen(text);
    }
}

// Copies a text of any `length`: the short ones, most of a line's, without a
// call of memcpy.
inline void copyText(char* to, const char* from, std::size_t length) {
    if (length > kShortCopyMost) {
        std::memcpy(to, from, length);
    } else {
        copyShort(to, from, length);
    }
}

// Copies `text`, of `length` bytes, to `to`.
template <typename Text>
void copy(char* to, const Text& text, std::size_t length) {
    if constexpr (std::is_array_v<Text>) {
        std::memcpy(to, text, std::extent_v<Text> - 1);
    } else {
        copyText(to, text, length);
    }
}

// Copies `text`, of `length` bytes, to `to`; where the copy ends.
template <typename Text>
char* append(char* to, const Text& text, std::size_t length) {
    copy(to, text, length);
    return to + length;
}

// Copies an array that its text fills up to its NUL, as a run of markup
// does, to `to`; where the copy ends.
template <std::size_t size>
char* append(char* to, const char (&text)[size]) {
    return append(to, text, size - 1);
}

}  // namespace outputtext

// Adds texts one after another, without their NULs: a line of a listing or
// of the contacts file in one call. The room is taken once for the whole
// line and each text is copied into it, those of a fixed length as such.
template <typename... Texts>
void putTexts(const Texts&... texts) {
    const std::size_t lengths[] = {outputtext::length(texts)...};
    std::size_t total = 0;
    for (std::size_t length : lengths) {
        total += length;
    }
    std::size_t i = 0;
    char* at = takeRoom(total);
    if (at == nullptr) {
        (putBytes(texts, lengths[i++]), ...);
        return;
    }
    ((outputtext::copy(at, texts, lengths[i]), at += lengths[i], ++i), ...);
}
