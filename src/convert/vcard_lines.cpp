// SPDX-License-Identifier: GPL-3.0-or-later
// vCard content lines: the parts of a property and the decodings of its
// value.
#include "convert/vcard_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/heap.h"
#include "format/short_copy.h"

namespace {

constexpr int kHexDigitValue = 10;  // the value of the hex digit 'A'
constexpr int kBitsPerHexDigit = 4;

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

namespace {

// The start of the X-CONTACTS lines this program's writer writes, the
// commonest lines of its cards, and the length of their name.
constexpr char kXContactsStart[] = "X-CONTACTS;NAME=\"";
constexpr std::size_t kXContactsStartLength = sizeof kXContactsStart - 1;
constexpr std::size_t kXContactsNameLength = 10;

// The place of the ':' of a line that starts as the writer's X-CONTACTS
// lines do and goes on with a quoted name, no quote inside, and ':', as
// the walk of parseProperty would find it; 0 for any other line.
std::size_t xContactsColon(const char* line, std::size_t length) {
    if (length <= kXContactsStartLength ||
        std::memcmp(line, kXContactsStart, kXContactsStartLength) != 0) {
        return 0;
    }
    const auto* close = static_cast<const char*>(
        std::memchr(line + kXContactsStartLength, '"', length - kXContactsStartLength));
    std::size_t colon = close != nullptr ? static_cast<std::size_t>(close - line) + 1 : length;
    return colon < length && line[colon] == ':' ? colon : 0;
}

// The split of a line by its parts' places: its name from `nameStart` to
// `nameEnd` and its value after the ':' at `colon`.
PropertyView viewAt(const char* line, std::size_t length, std::size_t nameStart,
                    std::size_t nameEnd, std::size_t colon) {
    std::size_t paramsStart = nameEnd < colon ? nameEnd + 1 : colon;
    std::size_t groupLength = nameStart > 0 ? nameStart - 1 : 0;
    return PropertyView{line,
                        groupLength,
                        line + nameStart,
                        nameEnd - nameStart,
                        line + paramsStart,
                        colon - paramsStart,
                        line + colon + 1,
                        length - colon - 1};
}

#if defined(__SSE2__)
// parseProperty's walk for a line whose name, its parameters and the ':'
// after them are in its first 16 bytes, with no quote among the
// parameters: most lines that are not the writer's X-CONTACTS ones ("N:",
// "TEL;PREF=1:", "EMAIL:"). Masks of the 16 bytes' ';', ':', '.' and '"'
// tell the places the walk byte by byte finds, which missed its guess at
// the name's end on each line. A shorter line is copied first into 16 bytes
// whose rest is none of those. False, with `*view` untouched, for another
// line.
bool splitByMasks(const char* line, std::size_t length, PropertyView* view) {
    constexpr std::size_t kChunkBytes = 16;
    constexpr unsigned kMaskBits = 32;
    __m128i chunk;
    if (length >= kChunkBytes) {
        std::memcpy(&chunk, line, sizeof chunk);
    } else {
        char piece[kChunkBytes] = {};
        copyShort(piece, line, length);
        std::memcpy(&chunk, piece, sizeof chunk);
    }
    auto maskOf = [chunk](char byte) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(byte))));
    };
    unsigned colons = maskOf(':');
    unsigned stops = colons | maskOf(';');
    if (stops == 0) {
        return false;
    }
    auto nameEnd = static_cast<unsigned>(__builtin_ctz(stops));
    unsigned before = (1U << nameEnd) - 1;  // the name's bytes and its group's
    unsigned colonsAfter = colons & ~before;
    if (colonsAfter == 0) {
        return false;
    }
    auto colon = static_cast<unsigned>(__builtin_ctz(colonsAfter));
    if ((maskOf('"') & ~before & ((1U << colon) - 1)) != 0) {
        return false;  // a quote before the ':' may hold it
    }
    unsigned dots = maskOf('.') & before;  // the name starts after the last
    std::size_t nameStart = dots != 0 ? kMaskBits - static_cast<unsigned>(__builtin_clz(dots)) : 0;
    *view = viewAt(line, length, nameStart, nameEnd, colon);
    return true;
}
#else
bool splitByMasks(const char*, std::size_t, PropertyView*) {
    return false;
}
#endif

}  // namespace

bool parseProperty(const char* line, std::size_t length, PropertyView* view) {
    std::size_t colon = xContactsColon(line, length);
    if (colon != 0) {
        *view = PropertyView{line,
                             0,
                             line,
                             kXContactsNameLength,
                             line + kXContactsNameLength + 1,
                             colon - kXContactsNameLength - 1,
                             line + colon + 1,
                             length - colon - 1};
        return true;
    }
    if (splitByMasks(line, length, view)) {
        return true;
    }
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
    colon = nameEnd;
    bool quoted = false;  // a quote never closed holds the rest of the line
    for (; colon < length && (quoted || line[colon] != ':'); ++colon) {
        quoted = quoted != (line[colon] == '"');
    }
    if (colon == length) {
        return false;
    }
    *view = viewAt(line, length, nameStart, nameEnd, colon);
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

namespace {

// Finds the places of a value's first components in one walk over them.
void walkComponents(const char* bytes, std::size_t length, ComponentPlaces* places) {
    std::size_t at = 0;
    bool escaped = false;
    for (int i = 0; i < kKeptComponents; ++i) {
        std::size_t size = componentLength(bytes + at, length - at, &escaped);
        places->starts[i] = at;
        places->lengths[i] = size;
        at += at + size < length ? size + 1 : size;  // past the ';', or at the end
    }
    places->escaped = escaped;
}

#if defined(__SSE2__)
// walkComponents for a value of at most 64 bytes with no backslash, the
// usual N: its ';' found 16 bytes at a time into one mask, whose bits then
// give the components' ends, where a walk byte by byte missed its guess at
// each ';'. False, with nothing found, for another value.
bool maskComponents(const char* bytes, std::size_t length, ComponentPlaces* places) {
    constexpr std::size_t kChunkBytes = 16;
    constexpr std::size_t kMaskBytes = 64;
    if (length > kMaskBytes) {
        return false;
    }
    std::uint64_t semicolons = 0;
    std::uint64_t backslashes = 0;
    for (std::size_t at = 0; at < length; at += kChunkBytes) {
        char piece[kChunkBytes] = {};  // what the value does not fill is no ';' and no '\\'
        copyShort(piece, bytes + at, std::min(kChunkBytes, length - at));
        __m128i chunk;
        std::memcpy(&chunk, piece, sizeof chunk);
        auto maskOf = [chunk](char byte) {
            return std::uint64_t{static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(byte))))};
        };
        semicolons |= maskOf(';') << at;
        backslashes |= maskOf('\\') << at;
    }
    if (backslashes != 0) {
        return false;
    }
    std::size_t at = 0;
    for (int i = 0; i < kKeptComponents; ++i) {
        std::size_t end =
            semicolons != 0 ? static_cast<std::size_t>(__builtin_ctzll(semicolons)) : length;
        semicolons &= semicolons - 1;  // the ';' taken off
        places->starts[i] = at;
        places->lengths[i] = end - at;
        at = end < length ? end + 1 : end;
    }
    places->escaped = false;
    return true;
}
#else
bool maskComponents(const char*, std::size_t, ComponentPlaces*) {
    return false;
}
#endif

}  // namespace

void findComponents(const char* bytes, std::size_t length, ComponentPlaces* places) {
    if (!maskComponents(bytes, length, places)) {
        walkComponents(bytes, length, places);
    }
}
