// SPDX-License-Identifier: GPL-3.0-or-later
// The pass before the readers: the input's byte-order mark and its UTF-16
// or UTF-32 text decoded before any reader sees it, and a CSV's whole text
// made UTF-8.
#pragma once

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

// Reads the start of `in` and, as `text` asks, decodes it into UTF-8 for its
// reader: UTF-16 and UTF-32 after their byte-order marks, UTF-16 without one
// (a NUL in every other byte of the first line), and with kWhole the
// character set --charset names or, for a text that is not UTF-8,
// windows-1252 (reported once). A file of UTF-8 read with kWhole, past the
// first 4 KiB, is only checked, and its reader reads the file itself from
// where it began.
// False after a message: the input cannot be read, or memory ran out.
bool prepareInput(FILE* in, InputText text, PreparedInput* prepared);
// Closes what prepareInput opened and releases its memory.
void finishInput(PreparedInput* prepared);
