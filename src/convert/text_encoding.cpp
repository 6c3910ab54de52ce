// SPDX-License-Identifier: GPL-3.0-or-later
// Every encoding in, UTF-8 out: the check for UTF-8, windows-1252, and the
// character sets that --charset and a vCard's values name.
#include "convert/text_encoding.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "convert/convert.h"

namespace {

constexpr std::size_t kCharsetNameSize = 64;  // longest character set name taken, with its NUL

// The pass's state for one run. setInputCharset sets `namedCharset`;
// setInputWide sets `inputWide`; converterFor keeps `cached`.
char namedCharset[kCharsetNameSize] = "";  // --charset's name; empty when none was given
bool inputWide = false;                    // the input was UTF-16 or UTF-32, now UTF-8

// The converter of the character set last met, kept for the next value.
struct CachedConverter {
    char name[kCharsetNameSize];  // the set's name; empty when none is open
    iconv_t converter;            // its converter into UTF-8
};
CachedConverter cached{"", nullptr};

constexpr std::size_t kUtf8Growth = 4;  // most UTF-8 bytes one input byte can become
constexpr unsigned kTwoByteFirst = 0x80;
constexpr unsigned kThreeByteFirst = 0x800;
constexpr unsigned kFourByteFirst = 0x10000;
constexpr unsigned kSixBits = 0x3f;
constexpr unsigned kContinuation = 0x80;
constexpr unsigned kLead2 = 0xc0;
constexpr unsigned kLead3 = 0xe0;
constexpr unsigned kLead4 = 0xf0;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;  // the high bit of each of eight bytes
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9f;
constexpr unsigned kBitsPerContinuation = 6;
constexpr unsigned kFirstLead2 = 0xc2;     // lower leads are overlong
constexpr unsigned kPastLead4 = 0xf5;      // past U+10FFFF
constexpr unsigned kLowestAfterE0 = 0xa0;  // below: overlong three bytes
constexpr unsigned kSurrogateLead = 0xed;  // with kLowestAfterE0 and above: a surrogate
constexpr unsigned kLowestAfterF0 = 0x90;  // below: overlong four bytes
constexpr unsigned kLastLead4 = 0xf4;      // with kLowestAfterF0 and above: past U+10FFFF

// windows-1252's bytes 0x80 to 0x9f, as the WHATWG Encoding Standard maps
// them: the five it leaves unassigned are the C1 controls of the same value.
constexpr unsigned kWindows1252High[] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

// The labels that mean UTF-8, and those the WHATWG standard reads as windows-1252.
constexpr const char* kUtf8Labels[] = {"utf-8", "utf8", "unicode-1-1-utf-8"};
constexpr const char* kWindows1252Labels[] = {
    "windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "latin1",
    "l1",           "ascii",  "us-ascii", "iso-ir-100", "cp819",     "ibm819"};

bool isLabel(const char* name, std::size_t length, const char* const* labels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strlen(labels[i]) == length && strncasecmp(name, labels[i], length) == 0) {
            return true;
        }
    }
    return false;
}

bool isUtf8Label(const char* name, std::size_t length) {
    return isLabel(name, length, kUtf8Labels, sizeof kUtf8Labels / sizeof kUtf8Labels[0]);
}

bool isWindows1252Label(const char* name, std::size_t length) {
    return isLabel(name, length, kWindows1252Labels,
                   sizeof kWindows1252Labels / sizeof kWindows1252Labels[0]);
}

// Writes the UTF-8 of `code` into `out` (room for 4); its length.
std::size_t encodeUtf8(unsigned code, char* out) {
    if (code < kTwoByteFirst) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    std::size_t length = code < kThreeByteFirst ? 2 : code < kFourByteFirst ? 3 : 4;
    constexpr unsigned kLeads[] = {0, 0, kLead2, kLead3, kLead4};
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(kContinuation | (code & kSixBits));
        code >>= kBitsPerContinuation;
    }
    out[0] = static_cast<char>(kLeads[length] | code);
    return length;
}

void closeCached() {
    if (cached.name[0] != '\0') {
        iconv_close(cached.converter);
        cached.name[0] = '\0';
    }
}

// The converter from the set `name` into UTF-8, or null when none is known.
iconv_t converterFor(const char* name, std::size_t length) {
    if (length == 0 || length >= kCharsetNameSize || std::memchr(name, '\0', length) != nullptr) {
        return nullptr;
    }
    if (std::strlen(cached.name) == length && std::memcmp(cached.name, name, length) == 0) {
        return cached.converter;
    }
    closeCached();
    char text[kCharsetNameSize];
    std::memcpy(text, name, length);
    text[length] = '\0';
    iconv_t converter = iconv_open("UTF-8", text);
    // (iconv_t)-1 is how iconv_open says it failed.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    std::memcpy(cached.name, text, length + 1);
    cached.converter = converter;
    return converter;
}

// Converts `in` through `converter` onto `out`; a byte that does not
// convert is read as windows-1252 and reported.
bool iconvOnto(iconv_t converter, const ByteBuffer& in, ByteBuffer* out) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* from = in.bytes;
    std::size_t left = in.length;
    std::size_t more = 0;  // room beyond kUtf8Growth a byte, after a character did not fit
    while (left > 0) {
        if (!reserveBytes(out, left * kUtf8Growth + more)) {
            return false;
        }
        char* to = out->bytes + out->length;
        std::size_t room = out->room - out->length;
        std::size_t result = iconv(converter, &from, &left, &to, &room);
        out->length = static_cast<std::size_t>(to - out->bytes);
        if (result == static_cast<std::size_t>(-1) && errno == E2BIG) {
            // A byte can make more than kUtf8Growth bytes (a ligature of
            // several characters): ask for more room each time, doubling, so
            // that the conversion cannot stop at the same byte for ever.
            more = more == 0 ? kUtf8Growth * left + kUtf8Growth : more * 2;
            continue;
        }
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG && left > 0) {
            if (!appendWindows1252(out, from, 1)) {
                return false;
            }
            reportNotUtf8();
            ++from;
            --left;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// Makes `text` UTF-8 in place, from the set `name` (null for none, when the
// text is read as UTF-8 if it is, else as windows-1252).
bool textToUtf8(ByteBuffer* text, const char* name, std::size_t length) {
    if (name != nullptr && isUtf8Label(name, length)) {
        name = nullptr;
    }
    iconv_t converter = nullptr;
    bool windows1252 = name != nullptr && isWindows1252Label(name, length);
    if (name != nullptr && !windows1252) {
        converter = converterFor(name, length);
    }
    if (converter == nullptr && !windows1252) {
        if (isUtf8(text->bytes, text->length)) {
            return true;
        }
        reportNotUtf8();
        windows1252 = true;
    }
    ByteBuffer out{nullptr, 0, 0};
    bool converted = windows1252 ? appendWindows1252(&out, text->bytes, text->length)
                                 : iconvOnto(converter, *text, &out);
    if (!converted) {
        releaseBytes(&out);
        return false;
    }
    releaseBytes(text);
    *text = out;
    return true;
}

}  // namespace

bool appendCodePoint(ByteBuffer* out, unsigned code) {
    char bytes[4];
    return appendBytes(out, bytes, encodeUtf8(code, bytes));
}

void setInputWide(bool wide) {
    inputWide = wide;
}

bool inputsTriedAsUtf8() {
    return namedCharset[0] == '\0' || isUtf8Label(namedCharset, std::strlen(namedCharset));
}

bool inputTextToUtf8(ByteBuffer* text) {
    const char* name = namedCharset[0] != '\0' ? namedCharset : nullptr;
    return textToUtf8(text, name, name != nullptr ? std::strlen(name) : 0);
}

bool setInputCharset(const char* name) {
    std::size_t length = std::strlen(name);
    if (length == 0 || length >= kCharsetNameSize) {
        return false;
    }
    if (!isUtf8Label(name, length) && !isWindows1252Label(name, length) &&
        converterFor(name, length) == nullptr) {
        return false;
    }
    std::memcpy(namedCharset, name, length + 1);
    return true;
}

std::size_t utf8CharacterLength(const unsigned char* bytes, std::size_t left) {
    unsigned lead = bytes[0];
    if (lead < kTwoByteFirst) {
        return 1;
    }
    std::size_t length = lead >= kFirstLead2 && lead < kLead3  ? 2
                         : lead >= kLead3 && lead < kLead4     ? 3
                         : lead >= kLead4 && lead < kPastLead4 ? 4
                                                               : 0;
    if (length == 0 || length > left) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & kLead2) != kContinuation) {
            return 0;
        }
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    unsigned second = bytes[1];
    if ((lead == kLead3 && second < kLowestAfterE0) ||
        (lead == kSurrogateLead && second >= kLowestAfterE0) ||
        (lead == kLead4 && second < kLowestAfterF0) ||
        (lead == kLastLead4 && second >= kLowestAfterF0)) {
        return 0;
    }
    return length;
}

namespace {

// Where the ASCII bytes from `i` end, looked at eight at a time: a word with
// no high bit set is eight ASCII bytes, which most of a text is. The bytes
// after it are looked at one by one.
std::size_t asciiRunEnd(const unsigned char* at, std::size_t i, std::size_t length) {
    std::uint64_t word = 0;
    while (length - i >= sizeof word) {
        std::memcpy(&word, at + i, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        i += sizeof word;
    }
    return i;
}

}  // namespace

bool isUtf8(const char* bytes, std::size_t length) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        i = asciiRunEnd(at, i, length);
        if (i == length) {
            break;
        }
        if (at[i] < kTwoByteFirst) {
            ++i;  // the usual byte: plain ASCII
            continue;
        }
        std::size_t step = utf8CharacterLength(at + i, length - i);
        if (step == 0) {
            return false;
        }
        i += step;
    }
    return true;
}

bool isAscii(const char* bytes, std::size_t length) {
    // Four words at a time, their high bits gathered into one: a card's
    // whole text is asked, and is almost always ASCII.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::uint64_t words[4] = {};
    std::size_t i = 0;
    for (; length - i >= sizeof words; i += sizeof words) {
        std::memcpy(words, at + i, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
            return false;
        }
    }
    i = asciiRunEnd(at, i, length);
    while (i < length && at[i] < kTwoByteFirst) {
        ++i;
    }
    return i == length;
}

int windows1252Character(unsigned char byte, char* out) {
    unsigned code = byte >= kC1First && byte <= kC1Last ? kWindows1252High[byte - kC1First] : byte;
    return static_cast<int>(encodeUtf8(code, out));
}

bool appendWindows1252(ByteBuffer* out, const char* bytes, std::size_t length) {
    if (!reserveBytes(out, length * 3)) {
        return false;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < kTwoByteFirst) {
            continue;  // copied with the run it belongs to
        }
        appendBytes(out, bytes + start, i - start);
        char character[3];
        int size = windows1252Character(byte, character);
        appendBytes(out, character, static_cast<std::size_t>(size));
        start = i + 1;
    }
    return appendBytes(out, bytes + start, length - start);
}

bool valueToUtf8(ByteBuffer* value, const char* charset, std::size_t charsetLength) {
    if (inputWide) {
        return true;  // decoded from UTF-16 or UTF-32: UTF-8 whatever it says
    }
    if (charset == nullptr && namedCharset[0] != '\0') {
        charset = namedCharset;
        charsetLength = std::strlen(namedCharset);
    }
    return textToUtf8(value, charset, charsetLength);
}

void releaseCharsets() {
    closeCached();
}
