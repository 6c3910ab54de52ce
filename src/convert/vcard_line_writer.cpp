// SPDX-License-Identifier: GPL-3.0-or-later
// The content lines of the vCards being written: escapes, folding,
// quoted-printable, and the block the lines are gathered in.
#include "convert/vcard_line_writer.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/text_encoding.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr unsigned char kFirstHigh = 0x80;  // also what a continuation byte's top bits are
constexpr unsigned char kContinuationMask = 0xc0;
constexpr unsigned kHighNibble = 4;
constexpr unsigned kLowNibble = 0x0f;
constexpr std::size_t kLongestCharacter = 4;  // bytes of the longest UTF-8 character
constexpr int kByteValues = 256;              // the values a byte can take

// Writes bytes quoted-printable: each as it is, or '=' and two hex digits.
// Where the block has room for three bytes all three are stored and only
// those of the byte counted, the rest left to be written over.
void putQuoted(LineWriter& line, const char* bytes, std::size_t length) {
    constexpr std::size_t kQuotedSize = 3;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        bool plain = byte >= kFirstPrintable && byte <= kLastPrintable && byte != '=';
        char quoted[kQuotedSize] = {plain ? bytes[i] : '=', kHexDigits[byte >> kHighNibble],
                                    kHexDigits[byte & kLowNibble]};
        std::size_t size = plain ? 1 : kQuotedSize;
        if (kBlockSize - line.used < kQuotedSize) {
            emit(line, quoted, size);
            continue;
        }
        std::memcpy(line.block + line.used, quoted, kQuotedSize);
        line.used += size;
    }
}

// The escape of `byte` under `escapes`, or null when it stands for itself.
const char* escapeOf(char byte, Escapes escapes, bool modern) {
    if (escapes == Escapes::kValue) {
        switch (byte) {
            case '\\':
                return "\\\\";
            case ';':
                return "\\;";
            case ',':
                return "\\,";
            case '\n':
                return modern ? "\\n" : nullptr;
            default:
                return nullptr;
        }
    }
    if (escapes == Escapes::kCaret) {
        switch (byte) {
            case '^':
                return "^^";
            case '\n':
                return "^n";
            case '"':
                return "^'";
            case '\r':
                return "^r";
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// The bytes that end a run of a text written under one kind of escapes: the
// NUL, every byte from 0x80 (a UTF-8 character to check) and those that
// escapeOf escapes. One look-up a byte finds a run's end, which is then
// written at once.
struct RunStops {
    bool stops[kByteValues];  // indexed by the byte
};

constexpr RunStops runStopsOf(const char* escaped) {
    RunStops table{};
    for (int byte = 0; byte < kByteValues; ++byte) {
        table.stops[byte] = byte == 0 || byte >= kFirstHigh;
    }
    for (; *escaped != '\0'; ++escaped) {
        table.stops[static_cast<unsigned char>(*escaped)] = true;
    }
    return table;
}

constexpr RunStops kPlainStops = runStopsOf("");
constexpr RunStops kValueStops = runStopsOf("\\;,\n");
constexpr RunStops kValue21Stops = runStopsOf("\\;,");  // 2.1 keeps a line break as it is
constexpr RunStops kCaretStops = runStopsOf("^\n\"\r");

const RunStops& runStopsFor(Escapes escapes, bool modern) {
    switch (escapes) {
        case Escapes::kValue:
            return modern ? kValueStops : kValue21Stops;
        case Escapes::kCaret:
            return kCaretStops;
        case Escapes::kNone:
            break;
    }
    return kPlainStops;
}

}  // namespace

// Hands the gathered bytes to the output; see ferror.
void flushLineBlock(LineWriter& line) {
    fwrite_unlocked(line.block, 1, line.used, line.out);
    line.lineStart -= static_cast<std::ptrdiff_t>(line.used);
    line.used = 0;
    settleLineLimit(line);
}

// The block goes to the output only when full (or at the end), so that
// stdio is handed whole blocks and never splits one between its buffer and
// a write of its own.
void emit(LineWriter& line, const char* bytes, std::size_t length) {
    while (length > kBlockSize - line.used) {
        std::size_t room = kBlockSize - line.used;
        std::memcpy(line.block + line.used, bytes, room);
        line.used = kBlockSize;
        flushLineBlock(line);
        bytes += room;
        length -= room;
    }
    std::memcpy(line.block + line.used, bytes, length);
    line.used += length;
}

// putLineBytes for a run that is quoted-printable or does not fit the line.
void putLineFolded(LineWriter& line, const char* bytes, std::size_t length) {
    if (line.quoted) {
        putQuoted(line, bytes, length);
        settleLineLimit(line);
        return;
    }
    while (line.modern && static_cast<std::size_t>(lineOctets(line)) + length > kLineOctets) {
        auto room = static_cast<std::size_t>(kLineOctets - lineOctets(line));
        while (room > 0 &&
               (static_cast<unsigned char>(bytes[room]) & kContinuationMask) == kFirstHigh) {
            --room;  // never inside a character
        }
        emit(line, bytes, room);
        emit(line, "\r\n ", 3);
        // The new line's blank is its first octet.
        line.lineStart = static_cast<std::ptrdiff_t>(line.used) - 1;
        bytes += room;
        length -= room;
    }
    emit(line, bytes, length);
    settleLineLimit(line);
}

// Writes a text in runs of bytes that need nothing; a byte that begins no
// UTF-8 character is written as windows-1252 reads it, and reported.
void putLineText(LineWriter& line, const char* text, Escapes escapes) {
    const bool* stops = runStopsFor(escapes, line.modern).stops;
    const char* at = text;
    for (;;) {
        const char* run = at;
        while (!stops[static_cast<unsigned char>(*at)]) {
            ++at;
        }
        putLineBytes(line, run, static_cast<std::size_t>(at - run));
        auto byte = static_cast<unsigned char>(*at);
        if (byte == '\0') {
            return;
        }
        // An escape or a character, rare and of a few bytes, goes the long
        // way, which needs no inline copy of each size it could have.
        const char* escape = escapeOf(*at, escapes, line.modern);
        if (escape != nullptr) {
            putLineFolded(line, escape, 2);
            ++at;
            continue;
        }
        // A character is at most 4 bytes, and the text's NUL ends it sooner.
        std::size_t length = utf8CharacterLength(reinterpret_cast<const unsigned char*>(at),
                                                 strnlen(at, kLongestCharacter));
        if (length == 0) {
            char character[3];
            int size = windows1252Character(byte, character);
            putLineFolded(line, character, static_cast<std::size_t>(size));
            reportNotUtf8();
            length = 1;
        } else {
            putLineFolded(line, at, length);
        }
        at += length;
    }
}
