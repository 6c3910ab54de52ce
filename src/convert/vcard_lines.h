// SPDX-License-Identifier: GPL-3.0-or-later
// vCard content lines: a property's name, parameters and value, and the
// decodings of a value (quoted-printable, character set, text escapes).
#pragma once

#include <cstddef>
#include <cstring>

#include "convert/byte_buffer.h"

// A property's parts inside one logical line.
struct PropertyView {
    const char* group;         // the group before the name's '.', or the name when none
    std::size_t groupLength;   // bytes of `group`; 0 when there is none
    const char* name;          // the property name, its group left off
    std::size_t nameLength;    // bytes of `name`
    const char* params;        // the parameters after the name's ';', up to the ':'
    std::size_t paramsLength;  // bytes of `params`; 0 when there are none
    const char* value;         // the raw value after the ':'
    std::size_t valueLength;   // bytes of `value`
};

// Where a property's parts lie in its line, as offsets from the line's
// start: a line kept in a card keeps these, so that it is split once, when
// it is read, and not again each time its card asks what it says.
struct PropertySpans {
    std::size_t name;          // the name's first byte (its group, when any, ends before it)
    std::size_t nameLength;    // bytes of the name
    std::size_t params;        // the parameters' first byte
    std::size_t paramsLength;  // bytes of the parameters
    std::size_t value;         // the value's first byte; it runs to the line's end
};

// The properties a card's reading asks about by name, told apart once for
// each line as its facts are gathered, instead of each line being compared
// with a dozen names.
enum class PropertyKind : unsigned char {
    kOther,         // none of those below
    kBegin,         // BEGIN
    kEnd,           // END
    kName,          // N
    kFullName,      // FN
    kOrganization,  // ORG
    kTel,           // TEL
    kVersion,       // VERSION
    kXContacts,     // X-CONTACTS, which names its attribute
    kLabel,         // X-ABLABEL, the label of its group
    kMedia,         // PHOTO, LOGO, SOUND or KEY
};

// One parameter: NAME=VALUE, or a bare 2.1 one (TYPE value or encoding).
struct ParamView {
    const char* name;         // the name; for a bare parameter, the bare text
    std::size_t nameLength;   // bytes of `name`
    const char* value;        // the value, quotes left off; null for a bare one
    std::size_t valueLength;  // bytes of `value`
};

// Splits a logical line into name, parameters and value; false when it has no ':'.
bool parseProperty(const char* line, std::size_t length, PropertyView* view);
// The offsets of a split line's parts from the line's first byte `line`.
// Inline, as is viewOf: a card asks them of each of its lines.
inline PropertySpans spansOf(const PropertyView& view, const char* line) {
    return PropertySpans{static_cast<std::size_t>(view.name - line), view.nameLength,
                         static_cast<std::size_t>(view.params - line), view.paramsLength,
                         static_cast<std::size_t>(view.value - line)};
}
// The parts of a line of `length` bytes at `line` from their offsets.
inline PropertyView viewOf(const PropertySpans& spans, const char* line, std::size_t length) {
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
// The kind of a property's name, in any case.
PropertyKind kindOf(const char* name, std::size_t length);
// Reads the parameter at `*cursor` (before `end`) and moves past it; false
// when there are no more.
bool nextParam(const char** cursor, const char* end, ParamView* param);
// `c` in ASCII lower case.
inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether `length` bytes equal `word` in ASCII case.
bool sameWord(const char* bytes, std::size_t length, const char* word);
// Whether `length` bytes equal the fixed `word` in ASCII case. Its length,
// known when compiled, is compared first, and then the bytes as they are, at
// once (the names and values asked about are mostly spelt as the words are),
// before sameWord compares them in either case.
template <std::size_t Size>
inline bool isWord(const char* bytes, std::size_t length, const char (&word)[Size]) {
    return length == Size - 1 &&
           (std::memcmp(bytes, word, Size - 1) == 0 || sameWord(bytes, length, word));
}

// Decodes quoted-printable bytes onto `out`; false when memory ran out.
bool decodeQuotedPrintable(const char* bytes, std::size_t length, ByteBuffer* out);
// Undoes the text escapes of `length` bytes onto `out`: \\ \, \; \n \N with
// `allEscapes`; \\ \, \; without (vCard 2.1, whose line breaks are
// quoted-printable). False when memory ran out.
bool unescapeText(const char* bytes, std::size_t length, bool allEscapes, ByteBuffer* out);
// The length of the first component of a structured value: the bytes up to
// its first ';' that no backslash escapes; `*escaped` is set when a
// backslash is among them. Inline: N's five parts are found one after
// another.
inline std::size_t componentLength(const char* bytes, std::size_t length, bool* escaped) {
    std::size_t i = 0;
    while (i < length && bytes[i] != ';') {
        bool slash = bytes[i] == '\\';
        *escaped = *escaped || slash;
        i += slash && i + 1 < length ? 2 : 1;
    }
    return i;
}

// The components of a structured value whose places are found at once and
// kept: N's five parts.
constexpr int kKeptComponents = 5;

// Where a structured value's first components lie.
struct ComponentPlaces {
    std::size_t starts[kKeptComponents];   // where each starts in the value
    std::size_t lengths[kKeptComponents];  // and its bytes
    bool escaped;                          // a backslash is in one of them
};

// Finds the places of the first kKeptComponents components of a value in
// one look over them (N's five parts are asked for one after another, and
// each was walked again over all the parts before it), and whether a
// backslash is in any: components without one, most, are taken as they
// stand, with no look for one in each.
void findComponents(const char* bytes, std::size_t length, ComponentPlaces* places);
