// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0, 3.0 or 2.1: one card per contact, each
// attribute as the property its name stands for. 4.0 and 3.0 lines are
// folded at 75 octets (vcard_line_writer.cpp); 2.1 lines are never folded,
// and a 2.1 value with a byte outside printable ASCII is quoted-printable on
// one line, since readers misread both otherwise.
#include "convert/vcard_writer.h"

#include <strings.h>

#include <cstring>

#include "convert/convert.h"
#include "convert/vcard_line_starts.h"
#include "convert/vcard_line_writer.h"
#include "convert/vocabulary.h"

namespace {

// How the cards are written; setVcardVersion and setUidLines set it.
VcardVersion written = VcardVersion::k40;  // the version written
UidLines uidLines = UidLines::kAll;        // the uid attributes written as UID
constexpr char kUidAttribute[] = "uid";

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr int kNameParts = 5;          // N: family; given; additional; prefixes; suffixes
constexpr char kTelScheme[] = "tel:";  // a TEL value's URI scheme, which the reader takes off

// Whether a value must be quoted-printable: in 2.1 one with a byte outside
// printable ASCII; in 4.0 and 3.0 one with a CR, which no text escape carries.
// A plain text (valueText) is neither.
bool needsQuoting(const ValueText& value) {
    const char* text = value.text;
    if (value.plain) {
        return false;
    }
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

// Whether any of the texts a value holds must be quoted-printable.
bool needsQuoting(const ValueText* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (needsQuoting(values[i])) {
            return true;
        }
    }
    return false;
}

// Writes a property's start (makeStart's) with the parameters of a
// quoted-printable value before its ':'; the value after it is quoted.
void putQuotedStart(LineWriter& line, const char* start, std::size_t length) {
    putLineBytes(line, start, length - 1);
    putLineRaw(line, written == VcardVersion::k21 ? ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE"
                                                  : ";ENCODING=QUOTED-PRINTABLE");
    putLineLiteral(line, ":");
    quoteRestOfLine(line);
}

// Writes a property's start (makeStart's), the value after it quoted-
// printable when `quoted`. Most are not: that way is inlined.
inline void putStart(LineWriter& line, const char* start, std::size_t length, bool quoted) {
    if (quoted) {
        putQuotedStart(line, start, length);
        return;
    }
    putLineBytes(line, start, length);
}

template <std::size_t Size>
void putStartLiteral(LineWriter& line, const char (&start)[Size], bool quoted) {
    putStart(line, start, Size - 1, quoted);
}

// Writes a TEL's value. The reader takes a leading tel: as a URI's scheme,
// so a number that begins with one gets another in front.
void putTelValue(LineWriter& line, const ValueText& number) {
    bool mayBeScheme = number.text[0] == 't' || number.text[0] == 'T';  // spares the call
    if (mayBeScheme && strncasecmp(number.text, kTelScheme, sizeof kTelScheme - 1) == 0) {
        putLineLiteral(line, kTelScheme);
    }
    putLineValue(line, number);
}

// Writes an attribute's line, its start made (makeStart) for its property.
void putAttributeLine(LineWriter& line, const char* start, std::size_t length,
                      const PropertyName* property, const attribute& entry) {
    ValueText value = valueText(entry.value);
    putStart(line, start, length, needsQuoting(value));
    if (property == nullptr) {
        putLineValue(line, value);
    } else {
        putLineRaw(line, property->before);
        if (property->value == PropertyValue::kTel) {
            putTelValue(line, value);
        } else {
            putLineValue(line, value);
        }
        putLineRaw(line, property->after);
    }
    endLine(line);
}

// Writes one attribute; as UID when `asUid`, whatever the setting (the
// table keeps a name's start as the setting writes it).
void writeAttribute(LineWriter& line, KnownNames& known, const attribute& entry, bool asUid) {
    std::size_t length = 0;
    const KnownName* name = asUid ? nullptr : knownName(known, entry.name, length);
    if (name != nullptr) {
        putAttributeLine(line, name->start, name->startLength, name->property, entry);
        return;
    }
    length = asUid ? std::strlen(entry.name) : length;
    const PropertyName* property = nullptr;
    char start[kBlockSize];
    std::size_t startLength = makeAttributeStart(start, entry.name, length, written,
                                                 asUid || uidLines == UidLines::kAll, property);
    putAttributeLine(line, start, startLength, property, entry);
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

// Whether `name` is `wanted`; most names differ at their first byte, which
// is looked at before a call of strcmp.
bool isNamed(const char* name, const char* wanted) {
    return name[0] == wanted[0] && std::strcmp(name, wanted) == 0;
}

Folded foldedAttributes(const Contact* contact) {
    Folded folded{{"", "", ""}, nullptr, 0};
    const char* names[] = {kPrefixAttribute, kMiddleNameAttribute, kSuffixAttribute};
    for (int part = 0; part < 3 && folded.count < contact->attrsize; ++part) {
        const attribute& entry = contact->list[folded.count];
        if (isNamed(entry.name, names[part]) && entry.value[0] != '\0') {
            folded.parts[part] = entry.value;
            ++folded.count;
        }
    }
    if (folded.count < contact->attrsize) {
        const attribute& entry = contact->list[folded.count];
        if (isNamed(entry.name, kPhoneTypeAttribute) &&
            isTypeList(entry.value, std::strlen(entry.value))) {
            folded.phoneType = entry.value;
            ++folded.count;
        }
    }
    return folded;
}

void writeNames(LineWriter& line, const Contact* contact, const Folded& folded) {
    ValueText first = valueText(contact->first);
    ValueText last = valueText(contact->last);
    const ValueText full[] = {first, last};
    putStartLiteral(line, "FN:", needsQuoting(full, 2));  // FN and N have no parameters
    putLineValue(line, first);
    if (contact->first[0] != '\0' && contact->last[0] != '\0') {
        putLineLiteral(line, " ");
    }
    putLineValue(line, last);
    endLine(line);
    // N: family; given; additional names; prefixes; suffixes.
    const ValueText parts[] = {last, first, valueText(folded.parts[1]), valueText(folded.parts[0]),
                               valueText(folded.parts[2])};
    putStartLiteral(line, "N:", needsQuoting(parts, kNameParts));
    putLineValue(line, last);
    putLineLiteral(line, ";");
    putLineValue(line, first);
    if (folded.count == 0) {
        putLineLiteral(line, ";;;");  // most contacts have no other parts
    } else {
        for (int i = 2; i < kNameParts; ++i) {
            putLineLiteral(line, ";");
            putLineValue(line, parts[i]);
        }
    }
    endLine(line);
}

void writeCard(LineWriter& line, KnownNames& known, const Contact* contact) {
    if (written == VcardVersion::k40) {
        putWholeLines(line, "BEGIN:VCARD\r\nVERSION:4.0\r\n");
    } else if (written == VcardVersion::k30) {
        putWholeLines(line, "BEGIN:VCARD\r\nVERSION:3.0\r\n");
    } else {
        putWholeLines(line, "BEGIN:VCARD\r\nVERSION:2.1\r\n");
    }
    Folded folded = foldedAttributes(contact);
    writeNames(line, contact, folded);
    // An empty phone is still written when a further TEL follows, or the
    // reader would take that one as the phone, and when it has types.
    if (contact->phone[0] != '\0' || folded.phoneType != nullptr ||
        hasTelAttribute(contact, folded.count)) {
        ValueText phone = valueText(contact->phone);
        if (folded.phoneType == nullptr) {
            putStart(line, known.phoneStart, known.phoneStartLength, needsQuoting(phone));
        } else {
            char start[kBlockSize];
            std::size_t length =
                makeStart(start, "TEL", phoneParameters(folded.phoneType), written);
            putStart(line, start, length, needsQuoting(phone));
        }
        putTelValue(line, phone);
        endLine(line);
    }
    const attribute* uid = uidLines == UidLines::kFirst ? firstUidAttribute(contact) : nullptr;
    for (int i = folded.count; i < contact->attrsize; ++i) {
        writeAttribute(line, known, contact->list[i], &contact->list[i] == uid);
    }
    putLineLiteral(line, "END:VCARD");
    endLine(line);
}

}  // namespace

void setVcardVersion(VcardVersion version) {
    written = version;
}

UidLines setUidLines(UidLines lines) {
    UidLines before = uidLines;
    uidLines = lines;
    return before;
}

const attribute* firstUidAttribute(const Contact* contact) {
    for (int i = 0; i < contact->attrsize; ++i) {
        if (std::strcmp(contact->list[i].name, kUidAttribute) == 0 &&
            contact->list[i].value[0] != '\0') {
            return &contact->list[i];
        }
    }
    return nullptr;
}

void writeVcard(FILE* out, const Contact* contact) {
    char block[kBlockSize];
    LineWriter line = lineWriter(out, block, written != VcardVersion::k21);
    KnownNames known;
    beginKnownNames(known, written, uidLines == UidLines::kAll);
    flockfile(out);
    writeCard(line, known, contact);
    flushLineBlock(line);
    funlockfile(out);
}

bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    char block[kBlockSize];
    LineWriter line = lineWriter(out, block, written != VcardVersion::k21);
    KnownNames known;
    beginKnownNames(known, written, uidLines == UidLines::kAll);
    flockfile(out);
    for (long i = 0; i < count; ++i) {
        writeCard(line, known, contacts[i]);
        if (progress != nullptr) {
            progress(i + 1);
        }
    }
    flushLineBlock(line);
    funlockfile(out);
    return std::ferror(out) == 0;
}
