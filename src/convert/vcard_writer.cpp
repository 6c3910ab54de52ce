// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0, 3.0 or 2.1: one card per contact, each
// attribute as the property its name stands for. 4.0 and 3.0 lines are
// folded at 75 octets without splitting a UTF-8 character; 2.1 lines are
// never folded, and a 2.1 value with a byte outside printable ASCII is
// quoted-printable on one line, since readers misread both otherwise.
#include "convert/vcard_writer.h"

#include <strings.h>

#include <cstring>

#include "convert/convert.h"
#include "convert/text_encoding.h"
#include "convert/vocabulary.h"

namespace {

// How the cards are written; setVcardVersion and setUidAsProperty set it.
VcardVersion written = VcardVersion::k40;  // the version written
bool uidAsProperty = true;                 // a uid attribute is written as UID

constexpr int kLineOctets = 75;  // longest line before its CRLF
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr unsigned char kFirstHigh = 0x80;  // also what a continuation byte's top bits are
constexpr unsigned char kContinuationMask = 0xc0;
constexpr int kNameParts = 5;  // N: family; given; additional; prefixes; suffixes
constexpr unsigned kHighNibble = 4;
constexpr unsigned kLowNibble = 0x0f;
constexpr std::size_t kLongestCharacter = 4;  // bytes of the longest UTF-8 character
constexpr char kTelScheme[] = "tel:";  // a TEL value's URI scheme, which the reader takes off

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
    bool fold;         // lines are folded at kLineOctets
    bool quoted;       // the value is being written as quoted-printable
};

// Hands the gathered bytes to the output; see ferror.
void flushBlock(LineWriter& line) {
    fwrite_unlocked(line.block, 1, line.used, line.out);
    line.used = 0;
}

// Adds bytes to the output as they are.
void emit(LineWriter& line, const char* bytes, std::size_t length) {
    if (length > kBlockSize - line.used) {
        flushBlock(line);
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
            flushBlock(line);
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

// putBytes for a run that is quoted-printable or does not fit the line.
void putFoldedBytes(LineWriter& line, const char* bytes, std::size_t length) {
    if (line.quoted) {
        putQuoted(line, bytes, length);
        return;
    }
    while (line.fold && static_cast<std::size_t>(line.octets) + length > kLineOctets) {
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

// Writes a run of whole UTF-8 characters, folding where the line is full.
// Most runs fit the line and the block: those are copied at once here, in
// a function small enough to be inlined into each caller.
inline void putBytes(LineWriter& line, const char* bytes, std::size_t length) {
    bool fits = !line.fold || static_cast<std::size_t>(line.octets) + length <= kLineOctets;
    if (line.quoted || !fits || length > kBlockSize - line.used) {
        putFoldedBytes(line, bytes, length);
        return;
    }
    std::memcpy(line.block + line.used, bytes, length);
    line.used += length;
    line.octets += static_cast<int>(length);
}

// The escape of `byte` under `escapes`, or null when it stands for itself.
const char* escapeOf(char byte, Escapes escapes) {
    bool modern = written != VcardVersion::k21;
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
    bool stops[256];  // indexed by the byte
};

constexpr RunStops runStopsOf(const char* escaped) {
    RunStops table{};
    for (int byte = 0; byte < 256; ++byte) {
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

const RunStops& runStopsFor(Escapes escapes) {
    switch (escapes) {
        case Escapes::kValue:
            return written != VcardVersion::k21 ? kValueStops : kValue21Stops;
        case Escapes::kCaret:
            return kCaretStops;
        case Escapes::kNone:
            break;
    }
    return kPlainStops;
}

// Writes a text in runs of bytes that need nothing; a byte that begins no
// UTF-8 character is written as windows-1252 reads it, and reported.
void putText(LineWriter& line, const char* text, Escapes escapes) {
    const bool* stops = runStopsFor(escapes).stops;
    const char* at = text;
    for (;;) {
        const char* run = at;
        while (!stops[static_cast<unsigned char>(*at)]) {
            ++at;
        }
        putBytes(line, run, static_cast<std::size_t>(at - run));
        auto byte = static_cast<unsigned char>(*at);
        if (byte == '\0') {
            return;
        }
        const char* escape = escapeOf(*at, escapes);
        if (escape != nullptr) {
            putBytes(line, escape, 2);
            ++at;
            continue;
        }
        // A character is at most 4 bytes, and the text's NUL ends it sooner.
        std::size_t length = utf8CharacterLength(reinterpret_cast<const unsigned char*>(at),
                                                 strnlen(at, kLongestCharacter));
        if (length == 0) {
            char character[3];
            int size = windows1252Character(byte, character);
            putBytes(line, character, static_cast<std::size_t>(size));
            reportNotUtf8();
            length = 1;
        } else {
            putBytes(line, at, length);
        }
        at += length;
    }
}

void putRaw(LineWriter& line, const char* text) {
    putBytes(line, text, std::strlen(text));
}

void endLine(LineWriter& line) {
    emit(line, "\r\n", 2);
    line.octets = 0;
    line.quoted = false;
}

// Whether a value must be quoted-printable: in 2.1 one with a byte outside
// printable ASCII; in 4.0 and 3.0 one with a CR, which no text escape carries.
bool needsQuoting(const char* text) {
    if (written != VcardVersion::k21) {
        return std::strchr(text, '\r') != nullptr;
    }
    for (; *text != '\0'; ++text) {
        auto byte = static_cast<unsigned char>(*text);
        if (byte < kFirstPrintable || byte > kLastPrintable) {
            return true;
        }
    }
    return false;
}

// The parameters of one property: its types, whether it is the preferred
// one, and the attribute's exact name when it differs from the property's.
struct Parameters {
    const char* types;          // types joined by ','; null for none
    std::size_t typesLength;    // bytes of `types`
    bool preferred;             // the main phone
    const char* nameParameter;  // "X-CONTACTS-NAME", or X-CONTACTS's "NAME"
    const char* exactName;      // the attribute's exact name; null for none
    std::size_t nameLength;     // bytes of `exactName`
};

void putTypes(LineWriter& line, const Parameters& params) {
    bool list = params.types != nullptr;
    if (written == VcardVersion::k21) {
        for (std::size_t at = 0; list && at < params.typesLength; ++at) {
            const char* comma = static_cast<const char*>(
                std::memchr(params.types + at, ',', params.typesLength - at));
            std::size_t end = comma != nullptr ? static_cast<std::size_t>(comma - params.types)
                                               : params.typesLength;
            putRaw(line, ";TYPE=");
            putBytes(line, params.types + at, end - at);
            at = end;
        }
        if (params.preferred) {
            putRaw(line, ";PREF");
        }
        return;
    }
    bool prefAsType = params.preferred && written == VcardVersion::k30;
    if (list || prefAsType) {
        putRaw(line, ";TYPE=");
        putBytes(line, params.types, list ? params.typesLength : 0);
        putRaw(line, !prefAsType ? "" : list ? ",pref" : "pref");
    }
    if (params.preferred && written == VcardVersion::k40) {
        putRaw(line, ";PREF=1");
    }
}

// Writes "NAME;params:" for values `values` (all the texts the value holds),
// quoted-printable when one of them needs it.
void putStart(LineWriter& line, const char* property, const Parameters& params,
              const char* const* values, int count) {
    putRaw(line, property);
    putTypes(line, params);
    if (params.exactName != nullptr) {
        putRaw(line, ";");
        putRaw(line, params.nameParameter);
        putRaw(line, "=\"");
        char name[kTagNameLimit + 1];
        std::size_t length = params.nameLength < sizeof name ? params.nameLength : sizeof name - 1;
        std::memcpy(name, params.exactName, length);
        name[length] = '\0';
        putText(line, name, Escapes::kCaret);
        putRaw(line, "\"");
    }
    bool quoted = false;
    for (int i = 0; i < count; ++i) {
        quoted = quoted || needsQuoting(values[i]);
    }
    if (quoted) {
        putRaw(line, written == VcardVersion::k21 ? ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE"
                                                  : ";ENCODING=QUOTED-PRINTABLE");
    }
    putRaw(line, ":");
    line.quoted = quoted;
}

// Writes a TEL's value. The reader takes a leading tel: as a URI's scheme,
// so a number that begins with one gets another in front.
void putTelValue(LineWriter& line, const char* number) {
    if (strncasecmp(number, kTelScheme, sizeof kTelScheme - 1) == 0) {
        putRaw(line, kTelScheme);
    }
    putText(line, number, Escapes::kValue);
}

void writeAttribute(LineWriter& line, const attribute& entry) {
    std::size_t length = std::strlen(entry.name);
    AttributeName split = splitAttributeName(entry.name, length);
    const PropertyName* property = propertyOfKind(split.kind, split.kindLength, written);
    const char* values[] = {entry.value};
    if (property != nullptr && !uidAsProperty && std::strcmp(property->property, "UID") == 0) {
        property = nullptr;
    }
    if (property == nullptr) {
        Parameters named{nullptr, 0, false, "NAME", entry.name, length};
        putStart(line, "X-CONTACTS", named, values, 1);
        putText(line, entry.value, Escapes::kValue);
        endLine(line);
        return;
    }
    bool exact = std::strlen(property->attribute) == split.kindLength &&
                 std::memcmp(property->attribute, split.kind, split.kindLength) == 0;
    Parameters params{split.typesLength > 0 ? split.types : nullptr,
                      split.typesLength,
                      false,
                      "X-CONTACTS-NAME",
                      exact ? nullptr : split.kind,
                      split.kindLength};
    putStart(line, property->property, params, values, 1);
    putRaw(line, property->before);
    if (property->value == PropertyValue::kTel) {
        putTelValue(line, entry.value);
    } else {
        putText(line, entry.value, Escapes::kValue);
    }
    putRaw(line, property->after);
    endLine(line);
}

// Whether a contact's attribute is written as a further TEL.
bool hasTelAttribute(const Contact* contact, int from) {
    for (int i = from; i < contact->attrsize; ++i) {
        const char* name = contact->list[i].name;
        AttributeName split = splitAttributeName(name, std::strlen(name));
        const PropertyName* property = propertyOfKind(split.kind, split.kindLength, written);
        if (property != nullptr && property->value == PropertyValue::kTel) {
            return true;
        }
    }
    return false;
}

// What of a contact's first attributes goes into N and the main TEL: N's
// other parts and the phone's types, when they stand first in that order.
struct Folded {
    const char* parts[3];   // prefix, middle name, suffix; "" for none
    const char* phoneType;  // the main phone's types; null for none
    int count;              // attributes taken
};

Folded foldedAttributes(const Contact* contact) {
    Folded folded{{"", "", ""}, nullptr, 0};
    const char* names[] = {kPrefixAttribute, kMiddleNameAttribute, kSuffixAttribute};
    for (int part = 0; part < 3 && folded.count < contact->attrsize; ++part) {
        const attribute& entry = contact->list[folded.count];
        if (std::strcmp(entry.name, names[part]) == 0 && entry.value[0] != '\0') {
            folded.parts[part] = entry.value;
            ++folded.count;
        }
    }
    if (folded.count < contact->attrsize) {
        const attribute& entry = contact->list[folded.count];
        if (std::strcmp(entry.name, kPhoneTypeAttribute) == 0 &&
            isTypeList(entry.value, std::strlen(entry.value))) {
            folded.phoneType = entry.value;
            ++folded.count;
        }
    }
    return folded;
}

void writeNames(LineWriter& line, const Contact* contact, const Folded& folded) {
    Parameters none{nullptr, 0, false, nullptr, nullptr, 0};
    const char* full[] = {contact->first, contact->last};
    putStart(line, "FN", none, full, 2);
    putText(line, contact->first, Escapes::kValue);
    if (contact->first[0] != '\0' && contact->last[0] != '\0') {
        putRaw(line, " ");
    }
    putText(line, contact->last, Escapes::kValue);
    endLine(line);
    // N: family; given; additional names; prefixes; suffixes.
    const char* parts[] = {contact->last, contact->first, folded.parts[1], folded.parts[0],
                           folded.parts[2]};
    putStart(line, "N", none, parts, kNameParts);
    for (int i = 0; i < kNameParts; ++i) {
        putRaw(line, i == 0 ? "" : ";");
        putText(line, parts[i], Escapes::kValue);
    }
    endLine(line);
}

void writeCard(LineWriter& line, const Contact* contact) {
    putRaw(line, "BEGIN:VCARD");
    endLine(line);
    putRaw(line, written == VcardVersion::k40   ? "VERSION:4.0"
                 : written == VcardVersion::k30 ? "VERSION:3.0"
                                                : "VERSION:2.1");
    endLine(line);
    Folded folded = foldedAttributes(contact);
    writeNames(line, contact, folded);
    // An empty phone is still written when a further TEL follows, or the
    // reader would take that one as the phone, and when it has types.
    if (contact->phone[0] != '\0' || folded.phoneType != nullptr ||
        hasTelAttribute(contact, folded.count)) {
        const char* type = folded.phoneType;
        Parameters params{type, type != nullptr ? std::strlen(type) : 0, true, nullptr, nullptr, 0};
        const char* values[] = {contact->phone};
        putStart(line, "TEL", params, values, 1);
        putTelValue(line, contact->phone);
        endLine(line);
    }
    for (int i = folded.count; i < contact->attrsize; ++i) {
        writeAttribute(line, contact->list[i]);
    }
    putRaw(line, "END:VCARD");
    endLine(line);
}

}  // namespace

void setVcardVersion(VcardVersion version) {
    written = version;
}

bool setUidAsProperty(bool asProperty) {
    bool before = uidAsProperty;
    uidAsProperty = asProperty;
    return before;
}

void writeVcard(FILE* out, const Contact* contact) {
    char block[kBlockSize];
    LineWriter line{out, block, 0, 0, written != VcardVersion::k21, false};
    flockfile(out);
    writeCard(line, contact);
    flushBlock(line);
    funlockfile(out);
}

bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    char block[kBlockSize];
    LineWriter line{out, block, 0, 0, written != VcardVersion::k21, false};
    flockfile(out);
    for (long i = 0; i < count; ++i) {
        writeCard(line, contacts[i]);
        if (progress != nullptr) {
            progress(i + 1);
        }
    }
    flushBlock(line);
    funlockfile(out);
    return std::ferror(out) == 0;
}
