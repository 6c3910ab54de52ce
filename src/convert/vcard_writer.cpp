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
#include "convert/vcard_line_writer.h"
#include "convert/vocabulary.h"

namespace {

// How the cards are written; setVcardVersion and setUidAsProperty set it.
VcardVersion written = VcardVersion::k40;  // the version written
bool uidAsProperty = true;                 // a uid attribute is written as UID

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr int kNameParts = 5;          // N: family; given; additional; prefixes; suffixes
constexpr char kTelScheme[] = "tel:";  // a TEL value's URI scheme, which the reader takes off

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
            putLineLiteral(line, ";TYPE=");
            putLineBytes(line, params.types + at, end - at);
            at = end;
        }
        if (params.preferred) {
            putLineLiteral(line, ";PREF");
        }
        return;
    }
    bool prefAsType = params.preferred && written == VcardVersion::k30;
    if (list || prefAsType) {
        putLineLiteral(line, ";TYPE=");
        putLineBytes(line, params.types, list ? params.typesLength : 0);
        putLineRaw(line, !prefAsType ? "" : list ? ",pref" : "pref");
    }
    if (params.preferred && written == VcardVersion::k40) {
        putLineLiteral(line, ";PREF=1");
    }
}

// Writes "NAME;params:" for values `values` (all the texts the value holds),
// quoted-printable when one of them needs it.
void putStart(LineWriter& line, const char* property, const Parameters& params,
              const char* const* values, int count) {
    putLineRaw(line, property);
    putTypes(line, params);
    if (params.exactName != nullptr) {
        putLineLiteral(line, ";");
        putLineRaw(line, params.nameParameter);
        putLineLiteral(line, "=\"");
        char name[kTagNameLimit + 1];
        std::size_t length = params.nameLength < sizeof name ? params.nameLength : sizeof name - 1;
        std::memcpy(name, params.exactName, length);
        name[length] = '\0';
        putLineText(line, name, Escapes::kCaret);
        putLineLiteral(line, "\"");
    }
    bool quoted = false;
    for (int i = 0; i < count; ++i) {
        quoted = quoted || needsQuoting(values[i]);
    }
    if (quoted) {
        putLineRaw(line, written == VcardVersion::k21 ? ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE"
                                                      : ";ENCODING=QUOTED-PRINTABLE");
    }
    putLineLiteral(line, ":");
    line.quoted = quoted;
}

// Writes a TEL's value. The reader takes a leading tel: as a URI's scheme,
// so a number that begins with one gets another in front.
void putTelValue(LineWriter& line, const char* number) {
    if (strncasecmp(number, kTelScheme, sizeof kTelScheme - 1) == 0) {
        putLineLiteral(line, kTelScheme);
    }
    putLineText(line, number, Escapes::kValue);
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
        putLineText(line, entry.value, Escapes::kValue);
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
    putLineRaw(line, property->before);
    if (property->value == PropertyValue::kTel) {
        putTelValue(line, entry.value);
    } else {
        putLineText(line, entry.value, Escapes::kValue);
    }
    putLineRaw(line, property->after);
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
    putLineText(line, contact->first, Escapes::kValue);
    if (contact->first[0] != '\0' && contact->last[0] != '\0') {
        putLineLiteral(line, " ");
    }
    putLineText(line, contact->last, Escapes::kValue);
    endLine(line);
    // N: family; given; additional names; prefixes; suffixes.
    const char* parts[] = {contact->last, contact->first, folded.parts[1], folded.parts[0],
                           folded.parts[2]};
    putStart(line, "N", none, parts, kNameParts);
    for (int i = 0; i < kNameParts; ++i) {
        putLineRaw(line, i == 0 ? "" : ";");
        putLineText(line, parts[i], Escapes::kValue);
    }
    endLine(line);
}

void writeCard(LineWriter& line, const Contact* contact) {
    putLineLiteral(line, "BEGIN:VCARD");
    endLine(line);
    putLineRaw(line, written == VcardVersion::k40   ? "VERSION:4.0"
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
    putLineLiteral(line, "END:VCARD");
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
    flushLineBlock(line);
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
    flushLineBlock(line);
    funlockfile(out);
    return std::ferror(out) == 0;
}
