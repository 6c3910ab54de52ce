// SPDX-License-Identifier: GPL-3.0-or-later
// Every encoding in, UTF-8 out: the check for UTF-8, windows-1252 for a text
// that is not, and the character sets --charset and a vCard's values name.
#pragma once

#include <cstddef>

#include "convert/byte_buffer.h"

// Names the character set of the inputs that name none; false when the
// system knows no such set.
bool setInputCharset(const char* name);
// The length of the UTF-8 character at `bytes` (1 to 4, of `left` bytes at
// most), or 0 when no valid character begins there.
std::size_t utf8CharacterLength(const unsigned char* bytes, std::size_t left);
// Whether `length` bytes are valid UTF-8.
bool isUtf8(const char* bytes, std::size_t length);
// Whether `length` bytes are all ASCII (and so UTF-8 too).
bool isAscii(const char* bytes, std::size_t length);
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
// Appends the UTF-8 of one code point; false when memory ran out.
bool appendCodePoint(ByteBuffer* out, unsigned code);
// Says whether the input was UTF-16 or UTF-32, which makes every value
// UTF-8 whatever CHARSET it names.
void setInputWide(bool wide);
// Whether an input's text is read as UTF-8 when it is: no character set
// other than UTF-8 was named.
bool inputsTriedAsUtf8();
// Makes a whole input's text UTF-8 in place: from the set --charset named,
// else as UTF-8 when it is, else as windows-1252 (reported). False when
// memory ran out.
bool inputTextToUtf8(ByteBuffer* text);
