// SPDX-License-Identifier: GPL-3.0-or-later
// Output gathered in a large buffer and written to its stream in large
// pieces: listing or saving a large list costs a few writes, not a call per
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// The bytes the buffer gathers before it is written.
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;
// Bytes the buffer keeps past kOutputBufferSize, which a copy of a short text
// into the room taken may write over (see outputtext::copyByBits and
// outputtext::copyWide): room taken may be written up to kOutputSlack - 1
// bytes past its end.
constexpr std::size_t kOutputSlack = 32;
// Texts shorter than this are copied by the bits of their length: the five
// moves of copyByBits, 16 to 1 bytes, add up to one less.
constexpr std::size_t kBitCopyLimit = 32;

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
// `length` bytes (copyText may write junk up to kOutputSlack - 1 bytes past
// them, which the buffer's slack holds). Null when `length` is more than the
// whole buffer holds.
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

// What a move of copyByBits reads when its bit of the length is not set:
// bytes that are always there to read. It is defined apart from this header
// so that the compiler, not knowing its bytes, keeps the move a move instead
// of choosing by the bit whether to make one.
extern const char kNoBytes[kOutputSlack];

// One move of copyByBits: `size` bytes from `from` when the length has that
// bit, else from kNoBytes, with both pointers moved on by that bit.
template <std::size_t size>
[[gnu::always_inline]] inline void moveBit(char*& to, const char*& from, std::size_t length) {
    std::size_t taken = length & size;
    const char* source = taken != 0 ? from : kNoBytes;
    std::memcpy(to, source, size);
    to += taken;
    from += taken;
}

// Copies a text shorter than kBitCopyLimit by the bits of its length: five
// moves of 16, 8, 4, 2 and 1 bytes, each from the text when its bit is set,
// else from kNoBytes. The lengths of a contact's texts follow no pattern a
// processor could foresee, and a copy that chooses its moves by the length,
// as copyShort does, is often mispredicted (callgrind's model of the
// predictor: about five times per contact listed, against two now). Here the
// length chooses only addresses, and no byte after the text's last is read.
// A move from kNoBytes writes up to 15 bytes past the copy's end, into room
// the next copy fills or into the buffer's slack.
inline void copyByBits(char* to, const char* from, std::size_t length) {
    moveBit<16>(to, from, length);
    moveBit<8>(to, from, length);
    moveBit<4>(to, from, length);
    moveBit<2>(to, from, length);
    moveBit<1>(to, from, length);
}

// Copies a text of any `length` into room of the output buffer: the short
// ones, most of a line's, without a call of memcpy and without a choice by
// their length.
inline void copyText(char* to, const char* from, std::size_t length) {
    if (length < kBitCopyLimit) {
        copyByBits(to, from, length);
    } else {
        std::memcpy(to, from, length);
    }
}

// The bytes copyWide moves at once, and the smallest memory page of the
// systems this program runs on: the system maps memory in whole pages.
constexpr std::size_t kWideCopy = kOutputSlack;
constexpr std::uintptr_t kSmallestPage = 4096;

// Whether the kWideCopy bytes from `from` lie in the page of its first byte,
// where reading them can never fault.
inline bool wideCopyFits(const char* from) {
    return (reinterpret_cast<std::uintptr_t>(from) & (kSmallestPage - 1)) <=
           kSmallestPage - kWideCopy;
}

// Copies a text shorter than kWideCopy as one move of kWideCopy bytes, the
// bytes after its end (in its own page, see wideCopyFits) landing in room
// the next copy fills or in the buffer's slack: one load and store of 32
// bytes instead of copyByBits' five moves. It reads bytes that are no part
// of the text, which a memory checker reports, so only a caller that knows
// none watches uses it.
inline void copyWide(char* to, const char* from) {
    std::memcpy(to, from, kWideCopy);
}

// Whether a text may be read past its end, within the page of its first
// byte, to copy it (see copyWide): not where a memory checker watches, which
// would report every such read. Asked once: a checker does not come or go
// while the program runs.
bool readsPastTextsAllowed();

// Copies a text of `length` bytes to `to`; where the copy ends. A short one
// whose next bytes lie in its page goes in as one wide move where
// readsPastTextsAllowed (`wide`).
template <bool wide>
[[gnu::always_inline]] inline char* appendText(char* to, const char* text, std::size_t length) {
    if (wide && length < kWideCopy && wideCopyFits(text)) {
        copyWide(to, text);
    } else {
        copyText(to, text, length);
    }
    return to + length;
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
