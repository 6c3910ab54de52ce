// SPDX-License-Identifier: GPL-3.0-or-later
// The pass before the readers: an input's byte-order mark, its UTF-16 or
// UTF-32 text, and for CSV its whole text, decoded into UTF-8.
#include "convert/input_decoding.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/text_encoding.h"

namespace {

constexpr std::size_t kSniffSize = 4096;      // bytes read to learn the input's encoding
constexpr std::size_t kReadChunk = 1U << 16;  // bytes read at a time once it is known
constexpr unsigned kReplacement = 0xfffd;     // what a broken UTF-16 or UTF-32 unit becomes
constexpr unsigned kSurrogateFirst = 0xd800;
constexpr unsigned kLowSurrogateFirst = 0xdc00;
constexpr unsigned kSurrogateLast = 0xdfff;
constexpr unsigned kLastCodePoint = 0x10ffff;
constexpr unsigned kSurrogateBits = 10;
constexpr unsigned kSurrogateBase = 0x10000;
constexpr unsigned kLowTenBits = 0x3ff;
constexpr unsigned kBitsPerByte = 8;
constexpr unsigned char kLittleMark = 0xff;  // the first byte of a little-endian byte-order mark
constexpr unsigned char kBigMark = 0xfe;     // and of a big-endian one

// The encodings a byte-order mark, or its absence, tells.
enum class Wide { kNone, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// The byte-order mark at the start, or the NUL bytes of UTF-16 without one:
// a NUL in every other byte of the first line, and in no byte between.
Wide wideEncoding(const unsigned char* bytes, std::size_t length, std::size_t* mark) {
    *mark = 0;
    if (length >= 4 && std::memcmp(bytes, "\xff\xfe\0\0", 4) == 0) {
        *mark = 4;
        return Wide::kUtf32Le;
    }
    if (length >= 4 && std::memcmp(bytes, "\0\0\xfe\xff", 4) == 0) {
        *mark = 4;
        return Wide::kUtf32Be;
    }
    if (length >= 2 && ((bytes[0] == kLittleMark && bytes[1] == kBigMark) ||
                        (bytes[0] == kBigMark && bytes[1] == kLittleMark))) {
        *mark = 2;
        return bytes[0] == kLittleMark ? Wide::kUtf16Le : Wide::kUtf16Be;
    }
    std::size_t pairs = 0;
    bool little = true;
    bool big = true;
    for (std::size_t i = 0; i + 1 < length; i += 2, ++pairs) {
        little = little && bytes[i] != 0 && bytes[i + 1] == 0;
        big = big && bytes[i] == 0 && bytes[i + 1] != 0;
        if (bytes[i] == '\n' || bytes[i + 1] == '\n') {
            break;
        }
    }
    if (pairs < 2 || little == big) {
        return Wide::kNone;
    }
    return little ? Wide::kUtf16Le : Wide::kUtf16Be;
}

unsigned unitAt(const unsigned char* bytes, Wide wide) {
    switch (wide) {
        case Wide::kUtf16Le:
            return bytes[0] | (static_cast<unsigned>(bytes[1]) << kBitsPerByte);
        case Wide::kUtf16Be:
            return bytes[1] | (static_cast<unsigned>(bytes[0]) << kBitsPerByte);
        case Wide::kUtf32Le:
        case Wide::kUtf32Be: {
            unsigned code = 0;
            for (int i = 0; i < 4; ++i) {
                code = (code << kBitsPerByte) | bytes[wide == Wide::kUtf32Be ? i : 3 - i];
            }
            return code;
        }
        case Wide::kNone:
            break;
    }
    return bytes[0];
}

// Decodes UTF-16 or UTF-32 onto `out`; a broken unit becomes U+FFFD.
bool decodeWide(const unsigned char* bytes, std::size_t length, Wide wide, ByteBuffer* out) {
    std::size_t unit = wide == Wide::kUtf32Le || wide == Wide::kUtf32Be ? 4 : 2;
    if (!reserveBytes(out, length * 2)) {
        return false;
    }
    std::size_t i = 0;
    for (; i + unit <= length; i += unit) {
        unsigned code = unitAt(bytes + i, wide);
        if (unit == 2 && code >= kSurrogateFirst && code < kLowSurrogateFirst &&
            i + 2 * unit <= length) {
            unsigned low = unitAt(bytes + i + unit, wide);
            if (low >= kLowSurrogateFirst && low <= kSurrogateLast) {
                code = kSurrogateBase +
                       (((code & kLowTenBits) << kSurrogateBits) | (low & kLowTenBits));
                i += unit;
            }
        }
        if (code > kLastCodePoint || (code >= kSurrogateFirst && code <= kSurrogateLast)) {
            code = kReplacement;
        }
        if (!appendCodePoint(out, code)) {
            return false;
        }
    }
    return i == length || appendCodePoint(out, kReplacement);
}

// Reads what is left of `in` onto `out`; false when a read failed, or when
// no room could be had for it (after its message).
bool readRest(FILE* in, ByteBuffer* out) {
    for (;;) {
        if (!reserveBytes(out, kReadChunk)) {
            return false;
        }
        std::size_t got = std::fread(out->bytes + out->length, 1, kReadChunk, in);
        out->length += got;
        if (got < kReadChunk) {
            return std::ferror(in) == 0;
        }
    }
}

constexpr unsigned kContinuationMask = 0xc0;  // the top two bits of a byte of UTF-8
constexpr unsigned kContinuationBits = 0x80;  // those of a continuation byte
constexpr unsigned kLeadOfTwo = 0xc0;         // the least lead byte of two, three and four bytes
constexpr unsigned kLeadOfThree = 0xe0;
constexpr unsigned kLeadOfFour = 0xf0;
constexpr std::size_t kLongestCharacter = 4;

// The bytes of `text` before a character its end may have cut: the last
// byte that is not a continuation, when it leads more bytes than follow it.
std::size_t uncutLength(const ByteBuffer& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.bytes);
    std::size_t back = 1;  // the bytes from the last lead to the end
    while (back < kLongestCharacter && back <= text.length &&
           (bytes[text.length - back] & kContinuationMask) == kContinuationBits) {
        ++back;
    }
    if (back > text.length) {
        return text.length;
    }
    unsigned lead = bytes[text.length - back];
    std::size_t needs = lead >= kLeadOfFour    ? 4
                        : lead >= kLeadOfThree ? 3
                        : lead >= kLeadOfTwo   ? 2
                                               : 1;
    return needs > back ? text.length - back : text.length;
}

// Whether `held` and the rest of `in` are UTF-8, read a chunk at a time and
// each chunk dropped once checked; only a character a chunk's end cut is
// kept for the next. A text cut inside a character at its end is not
// UTF-8. `*failed` when a read failed, or memory ran out.
bool restIsUtf8(FILE* in, ByteBuffer* held, bool* failed) {
    *failed = false;
    for (;;) {
        std::size_t checked = uncutLength(*held);
        if (!isUtf8(held->bytes, checked)) {
            return false;
        }
        std::memmove(held->bytes, held->bytes + checked, held->length - checked);
        held->length -= checked;
        if (!reserveBytes(held, kReadChunk)) {
            *failed = true;
            return false;
        }
        std::size_t got = std::fread(held->bytes + held->length, 1, kReadChunk, in);
        held->length += got;
        if (got == 0) {
            *failed = std::ferror(in) != 0;
            return !*failed && isUtf8(held->bytes, held->length);
        }
    }
}

// A CSV file of UTF-8, the usual input, is read by its reader from the
// file itself rather than from a copy held whole, which would cost as much
// memory again as the text: its text is checked as it is read here, and
// then read from the start once more. False when the text must be held
// (it is not UTF-8, or the input cannot be read again): `held` then holds
// the input's first bytes as before, or `*failed` says why it cannot.
bool checkedInPlace(FILE* in, ByteBuffer* held, bool* failed) {
    *failed = false;
    // Where the input began: a pipe has no place to go back to.
    long begin = std::ftell(in);
    if (!inputsTriedAsUtf8() || begin < static_cast<long>(held->length)) {
        return false;
    }
    begin -= static_cast<long>(held->length);
    bool utf8 = restIsUtf8(in, held, failed);
    held->length = 0;
    if (*failed) {
        return false;
    }
    if (std::fseek(in, begin, SEEK_SET) != 0) {
        *failed = true;
        return false;
    }
    if (!utf8) {
        held->length = std::fread(held->bytes, 1, kSniffSize, in);  // as prepareInput began
    }
    return utf8;
}

// Opens `held` as the stream its reader reads.
bool openHeld(PreparedInput* prepared) {
    // An empty buffer is refused by some fmemopen versions; /dev/null reads the same.
    prepared->stream = prepared->held.length == 0
                           ? std::fopen("/dev/null", "r")
                           : fmemopen(prepared->held.bytes, prepared->held.length, "r");
    prepared->fromMemory = prepared->stream != nullptr;
    if (prepared->stream == nullptr) {
        reportMessage("Error Allocating memory");
    }
    return prepared->fromMemory;
}

}  // namespace

bool prepareInput(FILE* in, InputText text, PreparedInput* prepared) {
    *prepared = PreparedInput{in, ByteBuffer{nullptr, 0, 0}, false};
    setInputWide(false);
    if (text == InputText::kAsIs) {
        return true;
    }
    ByteBuffer& held = prepared->held;
    if (!reserveBytes(&held, kSniffSize)) {
        return false;
    }
    held.length = std::fread(held.bytes, 1, kSniffSize, in);
    std::size_t mark = 0;
    Wide wide =
        wideEncoding(reinterpret_cast<const unsigned char*>(held.bytes), held.length, &mark);
    // Where the input began, for a file handed on part-way too; -1 for a pipe.
    long begin = std::ftell(in);
    begin = begin < static_cast<long>(held.length) ? -1 : begin - static_cast<long>(held.length);
    if (wide == Wide::kNone && text == InputText::kPerValue && std::ferror(in) == 0 && begin >= 0 &&
        std::fseek(in, begin, SEEK_SET) == 0) {
        releaseBytes(&held);
        return true;  // a file: its reader reads it from where it began, as it is
    }
    if (wide == Wide::kNone && text == InputText::kWhole && held.length == kSniffSize &&
        std::ferror(in) == 0) {
        bool failed = false;
        if (checkedInPlace(in, &held, &failed)) {
            releaseBytes(&held);
            return true;
        }
        if (failed) {
            std::clearerr(in);
            reportMessage("cannot be read");
            return false;
        }
    }
    if (std::ferror(in) != 0 || (held.length == kSniffSize && !readRest(in, &held))) {
        // No room for the rest has been reported already; only a failed read is told here.
        if (std::ferror(in) != 0) {
            std::clearerr(in);
            reportMessage("cannot be read");
        }
        return false;
    }
    if (wide != Wide::kNone) {
        setInputWide(true);
        ByteBuffer decoded{nullptr, 0, 0};
        if (!decodeWide(reinterpret_cast<const unsigned char*>(held.bytes) + mark,
                        held.length - mark, wide, &decoded)) {
            releaseBytes(&decoded);
            return false;
        }
        releaseBytes(&held);
        held = decoded;
    } else if (text == InputText::kWhole) {
        if (!inputTextToUtf8(&held)) {
            return false;
        }
    }
    return openHeld(prepared);
}

void finishInput(PreparedInput* prepared) {
    if (prepared->fromMemory) {
        std::fclose(prepared->stream);
    }
    releaseBytes(&prepared->held);
    prepared->fromMemory = false;
}
