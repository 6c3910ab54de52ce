// SPDX-License-Identifier: GPL-3.0-or-later
// The content lines of the vCards being written: texts escaped, lines folded
// at 75 octets without splitting a UTF-8 character, values quoted-printable,
// all gathered in a block that goes to the output a block at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

constexpr int kLineOctets = 75;  // longest line before its CRLF

// How a text is written.
enum class Escapes {
    kNone,   // as it is (names of properties, fixed parameters)
    kValue,  // a value's text escapes: \\ \; \, and, but in 2.1, \n
    kCaret   // a parameter value's caret escapes (RFC 6868), and ^r for a CR
};

// The cards are gathered in a block of this many bytes on the writer's stack
// and handed to stdio a block at a time: a call of fwrite for every piece of
// a line (a name, a ';', a value) cost more than making the pieces.
constexpr std::size_t kBlockSize = 16384;

// A content line being written.
struct LineWriter {
    FILE* out;         // the output
    char* block;       // kBlockSize bytes gathered for the output
    std::size_t used;  // bytes of `block` in use
    int octets;        // octets on the current physical line
    bool modern;       // 4.0 or 3.0: lines folded at kLineOctets, a line break escaped
    bool quoted;       // the value is being written as quoted-printable
};

// Hands the gathered bytes to the output; see ferror.
void flushLineBlock(LineWriter& line);
// Writes a run of whole UTF-8 characters, quoted-printable or folded where
// the line is full; putLineBytes' way for the runs it does not copy itself.
void putLineFolded(LineWriter& line, const char* bytes, std::size_t length);
// Writes a text under `escapes` in runs of bytes that need nothing; a byte
// that begins no UTF-8 character is written as windows-1252 reads it, and
// reported.
void putLineText(LineWriter& line, const char* text, Escapes escapes);
// Writes a text as it is.
void putLineRaw(LineWriter& line, const char* text);
// Ends the line with CRLF; the next is not quoted-printable until it says so.
void endLine(LineWriter& line);

// Writes a run of whole UTF-8 characters, folding where the line is full.
// Most runs fit the line and the block: those are copied at once here, in
// a function small enough to be inlined into each caller.
inline void putLineBytes(LineWriter& line, const char* bytes, std::size_t length) {
    bool fits = !line.modern || static_cast<std::size_t>(line.octets) + length <= kLineOctets;
    if (length == 0) {
        return;  // an empty piece (a null one among them) writes nothing
    }
    if (line.quoted || !fits || length > kBlockSize - line.used) {
        putLineFolded(line, bytes, length);
        return;
    }
    std::memcpy(line.block + line.used, bytes, length);
    line.used += length;
    line.octets += static_cast<int>(length);
}

// Writes a string literal as it is, its length known when compiled: the
// fixed parts of the cards are most of their pieces.
template <std::size_t Size>
void putLineLiteral(LineWriter& line, const char (&text)[Size]) {
    putLineBytes(line, text, Size - 1);
}
