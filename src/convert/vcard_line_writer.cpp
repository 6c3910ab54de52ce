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

// Adds bytes to the output as they are.
void emit(LineWriter& line, const char* bytes, std::size_t length) {
    if (length > kBlockSize - line.used) {
        flushLineBlock(line);
        if (length > kBlockSize) {
            fwrite_unlocked(bytes, 1, length, line.out);
            return;
        }
    }
    std::memcpy(line.block + line.used, bytes, length);
    line.used += length;
}

void putQuoted(LineWriter& line, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (kBlockSize - line.used < 3) {
            flushLineBlock(line);
        }
        char* to = line.block + line.used;
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= kFirstPrintable && byte <= kLastPrintable && byte != '=') {
            to[0] = static_cast<char>(byte);
            ++line.used;
            continue;
        }
        to[0] = '=';
        to[1] = kHexDigits[byte >> kHighNibble];
        to[2] = kHexDigits[byte & kLowNibble];
        line.used += 3;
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
    line.used = 0;
}

// putLineBytes for a run that is quoted-printable or does not fit the line.
void putLineFolded(LineWriter& line, const char* bytes, std::size_t length) {
    if (line.quoted) {
        putQuoted(line, bytes, length);
        return;
    }
    while (line.modern && static_cast<std::size_t>(line.octets) + length > kLineOctets) {
        auto room = static_cast<std::size_t>(kLineOctets - line.octets);
        while (room > 0 &&
               (static_cast<unsigned char>(bytes[room]) & kContinuationMask) == kFirstHigh) {
            --room;  // never inside a character
        }
        emit(line, bytes, room);
        emit(line, "\r\n ", 3);
        line.octets = 1;
        bytes += room;
        length -= room;
    }
    emit(line, bytes, length);
    line.octets += static_cast<int>(length);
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
        const char* escape = escapeOf(*at, escapes, line.modern);
        if (escape != nullptr) {
            putLineBytes(line, escape, 2);
            ++at;
            continue;
        }
        // A character is at most 4 bytes, and the text's NUL ends it sooner.
        std::size_t length = utf8CharacterLength(reinterpret_cast<const unsigned char*>(at),
                                                 strnlen(at, kLongestCharacter));
        if (length == 0) {
            char character[3];
            int size = windows1252Character(byte, character);
            putLineBytes(line, character, static_cast<std::size_t>(size));
            reportNotUtf8();
            length = 1;
        } else {
            putLineBytes(line, at, length);
        }
        at += length;
    }
}

void putLineRaw(LineWriter& line, const char* text) {
    putLineBytes(line, text, std::strlen(text));
}

void endLine(LineWriter& line) {
    emit(line, "\r\n", 2);
    line.octets = 0;
    line.quoted = false;
}
