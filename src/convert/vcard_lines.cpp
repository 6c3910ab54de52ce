// SPDX-License-Identifier: GPL-3.0-or-later
// vCard content lines: unfolding, the parts of a property and the decodings
// of its value.
#include "convert/vcard_lines.h"

#include <cstring>

#include "format/heap.h"

namespace {

constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t kByteOrderMarkLength = 3;
constexpr int kHexDigitValue = 10;  // the value of the hex digit 'A'
constexpr int kBitsPerHexDigit = 4;

constexpr std::size_t kRunSize = 256;  // bytes gathered before they are appended at once

// Reads one physical line into `into`, without its line end; false at the
// end of the input with nothing read, or when memory ran out.
bool readPhysical(LineReader* reader, ByteBuffer* into, bool* failed) {
    into->length = 0;
    if (reader->emptyAhead) {
        reader->emptyAhead = false;
        ++reader->lines;
        return true;
    }
    int c = reader->next != EOF ? reader->next : getc_unlocked(reader->in);
    reader->next = EOF;
    if (c == EOF) {
        return false;
    }
    char run[kRunSize];
    std::size_t held = 0;
    for (; c != EOF && c != '\n' && c != '\r'; c = getc_unlocked(reader->in)) {
        run[held++] = static_cast<char>(c);
        if (held == kRunSize) {
            if (!appendBytes(into, run, held)) {
                *failed = true;
                return false;
            }
            held = 0;
        }
    }
    if (!appendBytes(into, run, held)) {
        *failed = true;
        return false;
    }
    if (c == '\r') {
        // CR LF, a lone CR, and CR CR LF (one line end, as some exporters
        // write it); CR CR before anything else is two ends.
        int after = getc_unlocked(reader->in);
        if (after == '\r') {
            int third = getc_unlocked(reader->in);
            reader->emptyAhead = third != '\n';
            reader->next = third != '\n' ? third : EOF;
        } else if (after != '\n') {
            reader->next = after;
        }
    }
    ++reader->lines;
    if (!reader->started) {
        reader->started = true;
        if (into->length >= kByteOrderMarkLength &&
            std::memcmp(into->bytes, kByteOrderMark, kByteOrderMarkLength) == 0) {
            std::memmove(into->bytes, into->bytes + kByteOrderMarkLength,
                         into->length - kByteOrderMarkLength);
            into->length -= kByteOrderMarkLength;
        }
    }
    return true;
}

// Whether a property's value is quoted-printable, as 2.1 writes it either
// bare (;QUOTED-PRINTABLE) or as ENCODING=QUOTED-PRINTABLE.
bool isQuotedPrintable(const ByteBuffer* line) {
    const char* stop = line->length > 0
                           ? static_cast<const char*>(std::memchr(line->bytes, ':', line->length))
                           : nullptr;
    if (stop == nullptr ||
        std::memchr(line->bytes, ';', static_cast<std::size_t>(stop - line->bytes)) == nullptr) {
        return false;  // no parameters before the value (the usual line)
    }
    PropertyView view{};
    if (!parseProperty(line->bytes, line->length, &view)) {
        return false;
    }
    const char* cursor = view.params;
    ParamView param{};
    while (nextParam(&cursor, view.params + view.paramsLength, &param)) {
        bool bare = param.value == nullptr;
        if ((bare && sameWord(param.name, param.nameLength, "QUOTED-PRINTABLE")) ||
            (!bare && sameWord(param.name, param.nameLength, "ENCODING") &&
             sameWord(param.value, param.valueLength, "QUOTED-PRINTABLE"))) {
            return true;
        }
    }
    return false;
}

void swapBuffers(ByteBuffer* a, ByteBuffer* b) {
    ByteBuffer held = *a;
    *a = *b;
    *b = held;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + kHexDigitValue;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + kHexDigitValue;
    }
    return -1;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

LineReader startLines(FILE* in) {
    return LineReader{in, ByteBuffer{nullptr, 0, 0}, 0, 0, false, false, false, EOF};
}

void releaseLines(LineReader* reader) {
    releaseBytes(&reader->ahead);
}

bool readLogicalLine(LineReader* reader, ByteBuffer* line, long* number, bool* failed) {
    if (!reader->hasAhead) {
        if (!readPhysical(reader, &reader->ahead, failed)) {
            return false;
        }
        reader->aheadNumber = reader->lines;
    }
    swapBuffers(line, &reader->ahead);
    reader->hasAhead = false;
    *number = reader->aheadNumber;
    bool quotedPrintable = isQuotedPrintable(line);
    while (readPhysical(reader, &reader->ahead, failed)) {
        reader->aheadNumber = reader->lines;
        const ByteBuffer& ahead = reader->ahead;
        if (quotedPrintable && line->length > 0 && line->bytes[line->length - 1] == '=') {
            --line->length;  // a soft line break: the value goes on
            if (!appendBytes(line, ahead.bytes, ahead.length)) {
                *failed = true;
                return false;
            }
        } else if (ahead.length > 0 && (ahead.bytes[0] == ' ' || ahead.bytes[0] == '\t')) {
            if (!appendBytes(line, ahead.bytes + 1, ahead.length - 1)) {
                *failed = true;
                return false;
            }
        } else {
            reader->hasAhead = true;
            break;
        }
    }
    return !*failed;
}

bool parseProperty(const char* line, std::size_t length, PropertyView* view) {
    std::size_t nameEnd = 0;
    while (nameEnd < length && line[nameEnd] != ';' && line[nameEnd] != ':') {
        ++nameEnd;
    }
    if (nameEnd == length) {
        return false;
    }
    std::size_t nameStart = nameEnd;
    while (nameStart > 0 && line[nameStart - 1] != '.') {
        --nameStart;  // a group such as item1. is left off
    }
    std::size_t colon = nameEnd;
    bool quoted = false;
    while (colon < length && (quoted || line[colon] != ':')) {
        if (line[colon] == '"') {
            quoted = !quoted;
        }
        ++colon;
    }
    if (colon == length) {
        return false;
    }
    std::size_t paramsStart = nameEnd < colon ? nameEnd + 1 : colon;
    std::size_t groupLength = nameStart > 0 ? nameStart - 1 : 0;
    *view = PropertyView{line,
                         groupLength,
                         line + nameStart,
                         nameEnd - nameStart,
                         line + paramsStart,
                         colon - paramsStart,
                         line + colon + 1,
                         length - colon - 1};
    return true;
}

bool nextParam(const char** cursor, const char* end, ParamView* param) {
    const char* start = *cursor;
    if (start >= end) {
        return false;
    }
    const char* stop = start;
    const char* equals = nullptr;
    bool quoted = false;
    for (; stop < end && (quoted || *stop != ';'); ++stop) {
        if (*stop == '"') {
            quoted = !quoted;
        } else if (*stop == '=' && equals == nullptr && !quoted) {
            equals = stop;
        }
    }
    *cursor = stop < end ? stop + 1 : end;
    if (equals == nullptr) {
        *param = ParamView{start, static_cast<std::size_t>(stop - start), nullptr, 0};
        return true;
    }
    const char* value = equals + 1;
    const char* valueEnd = stop;
    if (valueEnd - value >= 2 && *value == '"' && valueEnd[-1] == '"') {
        ++value;
        --valueEnd;
    }
    *param = ParamView{start, static_cast<std::size_t>(equals - start), value,
                       static_cast<std::size_t>(valueEnd - value)};
    return true;
}

bool sameWord(const char* bytes, std::size_t length, const char* word) {
    if (length == 0 || upper(bytes[0]) != upper(word[0])) {
        return length == 0 && word[0] == '\0';
    }
    std::size_t wordLength = std::strlen(word);
    if (length != wordLength) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (upper(bytes[i]) != upper(word[i])) {
            return false;
        }
    }
    return true;
}

bool decodeQuotedPrintable(const char* bytes, std::size_t length, ByteBuffer* out) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '=' && i + 2 < length) {
            int high = hexValue(bytes[i + 1]);
            int low = hexValue(bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<char>((high << kBitsPerHexDigit) | low);
                i += 2;
            }
        }
        if (!appendByte(out, c)) {
            return false;
        }
    }
    return true;
}

bool unescapeText(const char* bytes, std::size_t length, bool allEscapes, ByteBuffer* out) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '\\' && i + 1 < length) {
            char next = bytes[i + 1];
            bool known = next == ';' || next == '\\' || next == ',';
            if (known || (allEscapes && (next == 'n' || next == 'N'))) {
                c = known ? next : '\n';
                ++i;
            }
        }
        if (!appendByte(out, c)) {
            return false;
        }
    }
    return true;
}

std::size_t componentLength(const char* bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length && bytes[i] != ';') {
        i += bytes[i] == '\\' && i + 1 < length ? 2 : 1;
    }
    return i;
}
