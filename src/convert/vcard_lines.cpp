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

// Whether the block holds a byte not yet read, after reading the next one
// when it did not; false at the end of the input or after a read error.
bool fillBlock(LineReader* reader) {
    if (reader->blockAt < reader->blockEnd) {
        return true;
    }
    reader->blockAt = 0;
    reader->blockEnd = std::fread(reader->block, 1, kLineReadBlock, reader->in);
    return reader->blockEnd > 0;
}

// The next byte of the input, or EOF.
int nextByte(LineReader* reader) {
    return fillBlock(reader) ? static_cast<unsigned char>(reader->block[reader->blockAt++]) : EOF;
}

// Appends the bytes up to the line's end (a CR or an LF, or the end of the
// input), a block's part at once, and reads its first line end byte: that
// byte, or EOF.
int readLineBytes(LineReader* reader, ByteBuffer* into, bool* failed) {
    for (;;) {
        const char* start = reader->block + reader->blockAt;
        const char* stop = reader->block + reader->blockEnd;
        // The line ends at its first CR or LF: the LF found by memchr, then
        // a CR before it (CR LF, or a lone CR's line end) by a second one.
        auto left = static_cast<std::size_t>(stop - start);
        const auto* end = static_cast<const char*>(std::memchr(start, '\n', left));
        end = end != nullptr ? end : stop;
        const auto* cr = static_cast<const char*>(
            std::memchr(start, '\r', static_cast<std::size_t>(end - start)));
        end = cr != nullptr ? cr : end;
        if (!appendBytes(into, start, static_cast<std::size_t>(end - start))) {
            *failed = true;
            return EOF;
        }
        reader->blockAt = static_cast<std::size_t>(end - reader->block);
        if (end < stop) {
            return static_cast<unsigned char>(reader->block[reader->blockAt++]);
        }
        if (!fillBlock(reader)) {
            return EOF;
        }
    }
}

// Reads one physical line into `into`, without its line end; false at the
// end of the input with nothing read, or when memory ran out.
bool readPhysical(LineReader* reader, ByteBuffer* into, bool* failed) {
    into->length = 0;
    if (reader->emptyAhead) {
        reader->emptyAhead = false;
        ++reader->lines;
        return true;
    }
    if (!fillBlock(reader)) {
        return false;
    }
    int c = readLineBytes(reader, into, failed);
    if (*failed) {
        return false;
    }
    if (c == '\r') {
        // CR LF, a lone CR, and CR CR LF (one line end, as some exporters
        // write it); CR CR before anything else is two ends. A byte read
        // past the line's end is still in the block: it is given back there.
        int after = nextByte(reader);
        if (after == '\r') {
            int third = nextByte(reader);
            reader->emptyAhead = third != '\n';
            if (third != '\n' && third != EOF) {
                --reader->blockAt;
            }
        } else if (after != '\n' && after != EOF) {
            --reader->blockAt;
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
bool isQuotedPrintable(const PropertyView& view) {
    // Without a Q in the parameters none can say QUOTED-PRINTABLE: most
    // lines, which have no parameters or others, stop here.
    if (view.paramsLength == 0 || (std::memchr(view.params, 'Q', view.paramsLength) == nullptr &&
                                   std::memchr(view.params, 'q', view.paramsLength) == nullptr)) {
        return false;
    }
    const char* cursor = view.params;
    ParamView param{};
    while (nextParam(&cursor, view.params + view.paramsLength, &param)) {
        bool bare = param.value == nullptr;
        if ((bare && isWord(param.name, param.nameLength, "QUOTED-PRINTABLE")) ||
            (!bare && isWord(param.name, param.nameLength, "ENCODING") &&
             isWord(param.value, param.valueLength, "QUOTED-PRINTABLE"))) {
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
    // The block is left as it is: reads fill it before any byte of it is
    // used, and a card file of a folder is read twice, each time through a
    // new reader, where clearing 32 KiB for a card of a few hundred bytes
    // would cost more than reading it.
    LineReader reader;
    reader.in = in;
    reader.ahead = ByteBuffer{nullptr, 0, 0};
    reader.aheadNumber = 0;
    reader.lines = 0;
    reader.hasAhead = false;
    reader.started = false;
    reader.emptyAhead = false;
    reader.blockAt = 0;
    reader.blockEnd = 0;
    return reader;
}

void releaseLines(LineReader* reader) {
    releaseBytes(&reader->ahead);
}

bool readLogicalLine(LineReader* reader, ByteBuffer* line, long* number, bool* failed) {
    PropertyView view{};
    bool property = false;
    return readPropertyLine(reader, line, number, &view, &property, failed);
}

bool readPropertyLine(LineReader* reader, ByteBuffer* line, long* number, PropertyView* view,
                      bool* property, bool* failed) {
    if (!reader->hasAhead) {
        if (!readPhysical(reader, &reader->ahead, failed)) {
            return false;
        }
        reader->aheadNumber = reader->lines;
    }
    swapBuffers(line, &reader->ahead);
    reader->hasAhead = false;
    *number = reader->aheadNumber;
    // The first physical line is split once: its parameters say whether its
    // value goes on after a soft line break, and, when no line continues it
    // (most lines), its split is the logical line's.
    *property = parseProperty(line->bytes, line->length, view);
    bool quotedPrintable = *property && isQuotedPrintable(*view);
    bool joined = false;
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
        joined = true;
    }
    if (joined) {
        *property = parseProperty(line->bytes, line->length, view);
    }
    return !*failed;
}

bool parseProperty(const char* line, std::size_t length, PropertyView* view) {
    // One walk over the name and the parameters, which are short: the name
    // ends at the first ';' or ':', after the last '.' before it (a group
    // such as item1. is left off), and the value starts after the first ':'
    // outside quotes. A call of memchr for each part cost more than the
    // bytes it passed.
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    for (; nameEnd < length && line[nameEnd] != ';' && line[nameEnd] != ':'; ++nameEnd) {
        nameStart = line[nameEnd] == '.' ? nameEnd + 1 : nameStart;
    }
    if (nameEnd == length) {
        return false;
    }
    std::size_t colon = nameEnd;
    bool quoted = false;  // a quote never closed holds the rest of the line
    for (; colon < length && (quoted || line[colon] != ':'); ++colon) {
        quoted = quoted != (line[colon] == '"');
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

PropertySpans spansOf(const PropertyView& view, const char* line) {
    return PropertySpans{static_cast<std::size_t>(view.name - line), view.nameLength,
                         static_cast<std::size_t>(view.params - line), view.paramsLength,
                         static_cast<std::size_t>(view.value - line)};
}

PropertyView viewOf(const PropertySpans& spans, const char* line, std::size_t length) {
    std::size_t groupLength = spans.name > 0 ? spans.name - 1 : 0;
    return PropertyView{line,
                        groupLength,
                        line + spans.name,
                        spans.nameLength,
                        line + spans.params,
                        spans.paramsLength,
                        line + spans.value,
                        length - spans.value};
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

PropertyKind kindOf(const char* name, std::size_t length) {
    // The first letter (in upper case) leaves one name or two to compare.
    auto is = [name, length](const auto& word) { return isWord(name, length, word); };
    switch (length > 0 ? name[0] & ~' ' : 0) {
        case 'B':
            return is("BEGIN") ? PropertyKind::kBegin : PropertyKind::kOther;
        case 'E':
            return is("END") ? PropertyKind::kEnd : PropertyKind::kOther;
        case 'N':
            return is("N") ? PropertyKind::kName : PropertyKind::kOther;
        case 'F':
            return is("FN") ? PropertyKind::kFullName : PropertyKind::kOther;
        case 'O':
            return is("ORG") ? PropertyKind::kOrganization : PropertyKind::kOther;
        case 'T':
            return is("TEL") ? PropertyKind::kTel : PropertyKind::kOther;
        case 'V':
            return is("VERSION") ? PropertyKind::kVersion : PropertyKind::kOther;
        case 'X':
            return is("X-CONTACTS")  ? PropertyKind::kXContacts
                   : is("X-ABLABEL") ? PropertyKind::kLabel
                                     : PropertyKind::kOther;
        case 'P':
        case 'L':
        case 'S':
        case 'K':
            return is("PHOTO") || is("LOGO") || is("SOUND") || is("KEY") ? PropertyKind::kMedia
                                                                         : PropertyKind::kOther;
        default:
            return PropertyKind::kOther;
    }
}

bool sameWord(const char* bytes, std::size_t length, const char* word) {
    // The walk stops at the first byte that differs, without measuring
    // `word` first: a property's name is compared with many words, and most
    // differ at once. A byte equal to the word's (the cards written here
    // spell their names as the words do) is passed before any case is made.
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        char w = word[i];
        if (c == w ? w == '\0' : w == '\0' || upper(c) != upper(w)) {
            return false;
        }
    }
    return word[length] == '\0';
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
    const char* end = bytes + length;
    while (bytes < end) {
        // The bytes up to the next backslash are copied at once.
        const auto* slash = static_cast<const char*>(
            std::memchr(bytes, '\\', static_cast<std::size_t>(end - bytes)));
        const char* runEnd = slash != nullptr ? slash : end;
        if (!appendBytes(out, bytes, static_cast<std::size_t>(runEnd - bytes))) {
            return false;
        }
        if (slash == nullptr) {
            return true;
        }
        char c = '\\';
        bytes = slash + 1;
        if (bytes < end) {
            char next = *bytes;
            bool known = next == ';' || next == '\\' || next == ',';
            if (known || (allEscapes && (next == 'n' || next == 'N'))) {
                c = known ? next : '\n';
                ++bytes;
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
