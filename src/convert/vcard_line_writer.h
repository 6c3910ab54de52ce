// SPDX-License-Identifier: GPL-3.0-or-later
// The content lines of the vCards being written: texts escaped, lines folded
// at 75 octets without splitting a UTF-8 character, values quoted-printable,
// all gathered in a block that goes to the output a block at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/short_copy.h"

constexpr int kLineOctets = 75;  // longest line before its CRLF

// How a text is written.
enum class Escapes {
    kNone,   // as it is (names of properties, fixed parameters)
    kValue,  // a value's text escapes: \\ \; \, and, but in 2.1, \n
    kCaret   // a parameter value's caret escapes (RFC 6868), and ^r for a CR
};

// The cards are gathered in a block of this many bytes on the writer's stack
// and handed to stdio a block at a time: a call of fwrite for every piece of
// a line (a name, a ';', a value) cost more than making the pieces. stdio
// fills its buffer of the file (4 KiB) from a block and writes the rest of
// the block at once, so a block costs two write calls whatever its size:
// 64 KiB blocks took a quarter of the write calls of 16 KiB ones, and a
// tenth of the kernel's time writing a million cards.
constexpr std::size_t kBlockSize = 65536;

// A content line being written. Its fields change through the functions
// below (and lineWriter, quoteRestOfLine), which keep `limit` right. Most
// pieces of a line need nothing but a copy and a new `used`: one compare
// with `limit` tells which.
struct LineWriter {
    FILE* out;         // the output
    char* block;       // kBlockSize bytes gathered for the output
    std::size_t used;  // bytes of `block` in use
    // Where in `block` putLineBytes may copy up to as it is: the line's fold
    // (4.0 and 3.0) or the block's end, the nearer; `used` while quoted.
    std::size_t limit;
    // Where in `block` the physical line began; before it (negative) when
    // the line began in a block already handed on. `used` less it is the
    // octets on the line.
    std::ptrdiff_t lineStart;
    bool modern;  // 4.0 or 3.0: lines folded at kLineOctets, a line break escaped
    bool quoted;  // the value is being written as quoted-printable
};

// The octets on the current physical line.
inline int lineOctets(const LineWriter& line) {
    return static_cast<int>(static_cast<std::ptrdiff_t>(line.used) - line.lineStart);
}

// Sets `limit` from the line's other fields. A line never holds more than
// kLineOctets octets before its fold, so its fold is never before `used`.
inline void settleLineLimit(LineWriter& line) {
    std::ptrdiff_t fold = line.lineStart + kLineOctets;
    bool foldFirst = line.modern && fold < static_cast<std::ptrdiff_t>(kBlockSize);
    line.limit = line.quoted ? line.used : foldFirst ? static_cast<std::size_t>(fold) : kBlockSize;
}

// A writer of lines into `block` (kBlockSize bytes) for `out`, folded when `modern`.
inline LineWriter lineWriter(FILE* out, char* block, bool modern) {
    LineWriter line{out, block, 0, 0, 0, modern, false};
    settleLineLimit(line);
    return line;
}

// Makes the rest of the line quoted-printable (and never folded), up to
// its endLine.
inline void quoteRestOfLine(LineWriter& line) {
    line.quoted = true;
    settleLineLimit(line);
}

// Begins a new physical line where the block is used up to.
inline void beginLine(LineWriter& line) {
    line.lineStart = static_cast<std::ptrdiff_t>(line.used);
    line.quoted = false;
    settleLineLimit(line);
}

// Hands the gathered bytes to the output; see ferror.
void flushLineBlock(LineWriter& line);
// Writes a run of whole UTF-8 characters, quoted-printable or folded where
// the line is full; putLineBytes' way for the runs it does not copy itself.
void putLineFolded(LineWriter& line, const char* bytes, std::size_t length);
// Writes a text under `escapes` in runs of bytes that need nothing; a byte
// that begins no UTF-8 character is written as windows-1252 reads it, and
// reported.
void putLineText(LineWriter& line, const char* text, Escapes escapes);
// Adds bytes to the output as they are, filling the block to its end before
// it goes; endLine's way when the block has no room for the CRLF.
void emit(LineWriter& line, const char* bytes, std::size_t length);

// Writes a run of whole UTF-8 characters, folding where the line is full.
// Most runs fit the line and the block: those are copied at once here, in
// a function small enough to be inlined into each caller, without a call of
// memcpy for the few bytes most of them are.
inline void putLineBytes(LineWriter& line, const char* bytes, std::size_t length) {
    if (length > line.limit - line.used) {
        putLineFolded(line, bytes, length);
        return;
    }
    // An empty piece (a null one among them) copies nothing here.
    char* to = line.block + line.used;
    if (length <= kShortCopyMost) {
        copyShort(to, bytes, length);
    } else {
        std::memcpy(to, bytes, length);
    }
    line.used += length;
}

// Writes a string literal as it is, its length known when compiled: the
// fixed parts of the cards are most of their pieces.
template <std::size_t Size>
void putLineLiteral(LineWriter& line, const char (&text)[Size]) {
    putLineBytes(line, text, Size - 1);
}

// Writes whole lines, each with its CRLF and none longer than kLineOctets,
// where a line begins.
template <std::size_t Size>
void putWholeLines(LineWriter& line, const char (&lines)[Size]) {
    putLineBytes(line, lines, Size - 1);
    beginLine(line);
}

// Writes a text as it is; an empty one, as most of a property's fixed parts
// around its value are, costs no strlen.
inline void putLineRaw(LineWriter& line, const char* text) {
    if (text[0] != '\0') {
        putLineBytes(line, text, std::strlen(text));
    }
}

// Ends the line with CRLF; the next is not quoted-printable until it says so.
inline void endLine(LineWriter& line) {
    if (kBlockSize - line.used >= 2) {
        line.block[line.used] = '\r';
        line.block[line.used + 1] = '\n';
        line.used += 2;
    } else {
        emit(line, "\r\n", 2);
    }
    beginLine(line);
}

// The bytes that every version writes in a value as they are: printable
// ASCII but the three a value escapes. A text of these alone needs no
// escape, no quoted-printable (in 2.1 nor for a CR in 4.0 and 3.0) and no
// check of its characters, so it is scanned once and copied whole; most
// texts of a list are such, and scanning each first for the quoted-printable
// and then again for its escapes was a fifth of the writer's work.
struct PlainBytes {
    bool plain[256];  // indexed by the byte
};

constexpr PlainBytes plainBytesOf() {
    constexpr int kFirstPrintable = 0x20;
    constexpr int kLastPrintable = 0x7e;
    PlainBytes table{};
    for (int byte = kFirstPrintable; byte <= kLastPrintable; ++byte) {
        table.plain[byte] = byte != '\\' && byte != ';' && byte != ',';
    }
    return table;
}

inline constexpr PlainBytes kPlainBytes = plainBytesOf();

// A value's text, and whether every byte of it is plain (kPlainBytes).
struct ValueText {
    const char* text;    // the text, up to its NUL
    std::size_t length;  // bytes of `text`, when it is plain
    bool plain;          // written as it is: no escape, no quoted-printable
};

inline ValueText valueText(const char* text) {
    const char* end = text;
    while (kPlainBytes.plain[static_cast<unsigned char>(*end)]) {
        ++end;
    }
    return ValueText{text, static_cast<std::size_t>(end - text), *end == '\0'};
}

// Writes a value's text with a value's escapes.
inline void putLineValue(LineWriter& line, const ValueText& value) {
    if (value.plain) {
        putLineBytes(line, value.text, value.length);
    } else {
        putLineText(line, value.text, Escapes::kValue);
    }
}
