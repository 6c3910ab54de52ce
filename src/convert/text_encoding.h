// SPDX-License-Identifier: GPL-3.0-or-later
// Every encoding in, UTF-8 out: the input's byte-order mark and its UTF-16
// or UTF-32 text decoded before any reader sees it, the check for UTF-8,
// windows-1252 for a text that is not, and the character set --charset names.
#pragma once

#include <cstddef>
#include <cstdio>

#include "convert/byte_buffer.h"

// How much of an input the pass before the reader decodes.
enum class InputText {
    kAsIs,      // nothing: the contacts file keeps its bytes
    kPerValue,  // a wide text whole; the reader decodes each value (vCard's CHARSET)
    kWhole      // the whole text into UTF-8 (CSV)
};

// The input as its reader reads it, after the pass before it.
struct PreparedInput {
    FILE* stream;     // what the reader reads: the input itself, or `held`
    ByteBuffer held;  // the input's text in memory, when it is read from there
    bool fromMemory;  // `stream` reads `held` and is closed by finishInput
};

// Names the character set of the inputs that name none; false when the
// system knows no such set.
bool setInputCharset(const char* name);
// Reads the start of `in` and, as `text` asks, decodes it into UTF-8 for its
// reader: UTF-16 and UTF-32 after their byte-order marks, UTF-16 without one
// (a NUL in every other byte of the first line), and with kWhole the
// character set --charset names or, for a text that is not UTF-8,
// windows-1252 (reported once). False after a message: the input cannot be
// read, or memory ran out.
bool prepareInput(FILE* in, InputText text, PreparedInput* prepared);
// Closes what prepareInput opened and releases its memory.
void finishInput(PreparedInput* prepared);

// The length of the UTF-8 character at `bytes` (1 to 4, of `left` bytes at
// most), or 0 when no valid character begins there.
std::size_t utf8CharacterLength(const unsigned char* bytes, std::size_t left);
// Whether `length` bytes are valid UTF-8.
bool isUtf8(const char* bytes, std::size_t length);
// Writes the UTF-8 of one byte read as windows-1252 (as the WHATWG Encoding
// Standard maps it) into `out`, which has room for 3; its length.
int windows1252Character(unsigned char byte, char* out);
// Appends `length` bytes read as windows-1252, in UTF-8; false when memory ran out.
bool appendWindows1252(ByteBuffer* out, const char* bytes, std::size_t length);
// Makes one value of a vCard UTF-8 in place: from the character set it
// names (`charset`, null for none), else from the one --charset named; what
// is still not UTF-8 is read as windows-1252 and reported once. False when
// memory ran out.
bool valueToUtf8(ByteBuffer* value, const char* charset, std::size_t charsetLength);
// Releases the converters the values' character sets opened.
void releaseCharsets();
