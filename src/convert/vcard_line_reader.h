// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a vCard stream's logical lines: physical lines found in a block
// read at once, and unfolded (folds and quoted-printable soft line breaks).
#pragma once

#include <cstddef>
#include <cstdio>

#include "convert/byte_buffer.h"

struct PropertyView;  // a line's parts, of vcard_lines.h

// Bytes of the input read at once: a line is found in the block by a scan
// and used where it stands, where a call of getc for every byte cost more.
constexpr std::size_t kLineReadBlock = 32768;

// Reads the logical lines of a vCard stream. A line that no other continues
// is handed back where it stands in the block; the block keeps the unread
// bytes after it, and more are read only when a line and the byte after its
// line end are not all there.
struct LineReader {
    FILE* in;                    // the input; read a block at a time
    ByteBuffer joined;           // a logical line of several physical ones, or one
                                 // longer than the block
    long lines;                  // physical lines read so far
    bool started;                // the first line (and a byte-order mark) has been read
    bool emptyAhead;             // a lone CR after a CR ended an empty line before the next byte
    bool lineAscii;              // the line read last has no byte from 0x80
    bool atEnd;                  // the input has no bytes after those in the block
    std::size_t blockAt;         // the next byte of `block` to read
    std::size_t blockEnd;        // bytes of `block` read from the input
    char block[kLineReadBlock];  // the input read, not yet all used
};

// Bytes of a line or a value as a reader takes them: where they stand in
// the input's block or a card's text, or in a buffer that decoded them.
struct TextSpan {
    const char* bytes;   // the first byte; not NUL-terminated
    std::size_t length;  // bytes of the text
};

// Starts reading `in`.
LineReader startLines(FILE* in);
// Reads the next logical line (physical lines end in CRLF, LF, CR or
// CR CR LF, mixed as they come), unfolded (and a quoted-printable value's soft
// line breaks joined), into `line`, with the number of its first physical
// line; false at the end of the input, after a read error (see ferror) or
// when memory ran out (`*failed` set).
bool readLogicalLine(LineReader* reader, ByteBuffer* line, long* number, bool* failed);
// Reads the next logical line as readLogicalLine does, into `*line`, which
// holds until the next read (in the reader's block or buffer), and its split
// into a property's parts, in `*view` (into `*line`); `*property` is false
// for a line with no ':'. reader->lineAscii tells whether the line is ASCII.
bool readPropertyLine(LineReader* reader, TextSpan* line, long* number, PropertyView* view,
                      bool* property, bool* failed);
// Releases the reader's buffer.
void releaseLines(LineReader* reader);
