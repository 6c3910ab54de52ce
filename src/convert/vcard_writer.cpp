// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0, 3.0 or 2.1: one card per contact, each
// attribute as the property its name stands for. 4.0 and 3.0 lines are
// folded at 75 octets (vcard_line_writer.cpp); 2.1 lines are never folded,
// and a 2.1 value with a byte outside printable ASCII is quoted-printable on
// one line, since readers misread both otherwise.
#include "convert/vcard_writer.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "convert/vcard_line_writer.h"
#include "convert/vocabulary.h"

namespace {

// How the cards are written; setVcardVersion and setUidLines set it.
VcardVersion written = VcardVersion::k40;  // the version written
UidLines uidLines = UidLines::kAll;        // the uid attributes written as UID
constexpr char kUidAttribute[] = "uid";

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr unsigned char kFirstHigh = 0x80;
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

// Writes "NAME;params" of a property: its types and the attribute's exact name.
void putParameters(LineWriter& line, const char* property, const Parameters& params) {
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
}

// Ends a property's start with ':' for values `values` (all the texts the
// value holds), quoted-printable when one of them needs it.
void putValueStart(LineWriter& line, const char* const* values, int count) {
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

// Writes "NAME;params:" for values `values`.
void putStart(LineWriter& line, const char* property, const Parameters& params,
              const char* const* values, int count) {
    putParameters(line, property, params);
    putValueStart(line, values, count);
}

// Writes a TEL's value. The reader takes a leading tel: as a URI's scheme,
// so a number that begins with one gets another in front.
void putTelValue(LineWriter& line, const char* number) {
    if (strncasecmp(number, kTelScheme, sizeof kTelScheme - 1) == 0) {
        putLineLiteral(line, kTelScheme);
    }
    putLineText(line, number, Escapes::kValue);
}

// The property an attribute named `name` is written as, null for X-CONTACTS,
// and the parameters of its line's start; a uid is written as UID when
// `uidAsProperty`.
const PropertyName* propertyOfName(const char* name, std::size_t length, Parameters& params,
                                   bool uidAsProperty) {
    AttributeName split = splitAttributeName(name, length);
    const PropertyName* property = propertyOfKind(split.kind, split.kindLength, written);
    if (property != nullptr && !uidAsProperty && std::strcmp(property->property, "UID") == 0) {
        property = nullptr;
    }
    if (property == nullptr) {
        params = Parameters{nullptr, 0, false, "NAME", name, length};
        return nullptr;
    }
    bool exact = std::strlen(property->attribute) == split.kindLength &&
                 std::memcmp(property->attribute, split.kind, split.kindLength) == 0;
    params = Parameters{split.typesLength > 0 ? split.types : nullptr,
                        split.typesLength,
                        false,
                        "X-CONTACTS-NAME",
                        exact ? nullptr : split.kind,
                        split.kindLength};
    return property;
}

// Writes an attribute's value and ends its line, its start written.
void putAttributeValue(LineWriter& line, const PropertyName* property, const attribute& entry) {
    const char* values[] = {entry.value};
    putValueStart(line, values, 1);
    if (property == nullptr) {
        putLineText(line, entry.value, Escapes::kValue);
    } else {
        putLineRaw(line, property->before);
        if (property->value == PropertyValue::kTel) {
            putTelValue(line, entry.value);
        } else {
            putLineText(line, entry.value, Escapes::kValue);
        }
        putLineRaw(line, property->after);
    }
    endLine(line);
}

// The start of an attribute's line ("EMAIL;TYPE=work", "X-CONTACTS;NAME=
// \"manager\"") and its property follow from its name alone, and the cards
// of a file mostly repeat a few names. Splitting each name, looking it up
// among the vocabulary's rows and writing its parameters again was a tenth
// of the writer's work; instead a name seen before is found in a small table
// kept for one call of the writer. Every name is a text of its own, so the
// table is searched by the name's bytes (a hash of them picks the first of
// kProbes slots), never by its pointer. A name that is long, has a byte from
// 0x80 (whose report must come for every line) or finds its slots taken is
// written the long way.
constexpr std::size_t kKnownNameBytes = 32;        // longest name kept
constexpr std::size_t kKnownStartBytes = 96;       // longest start kept
constexpr std::size_t kKnownNames = 64;            // slots of the table
constexpr std::size_t kProbes = 4;                 // slots a name may take
constexpr std::uint32_t kHashStart = 2166136261U;  // FNV-1a's
constexpr std::uint32_t kHashPrime = 16777619U;

struct KnownName {
    char name[kKnownNameBytes];    // the name's bytes
    std::size_t nameLength;        // bytes of `name`; 0 for a free slot
    char start[kKnownStartBytes];  // "NAME;params", as written at a line's start
    std::size_t startLength;       // bytes of `start`
    const PropertyName* property;  // the property; null for X-CONTACTS
};

struct KnownNames {
    KnownName slots[kKnownNames];
};

// Fills a free slot for `name`: false when it is not kept.
bool keepName(KnownName& slot, const char* name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= kFirstHigh) {
            return false;
        }
    }
    Parameters params{};
    const PropertyName* property = propertyOfName(name, length, params, uidLines == UidLines::kAll);
    char scratch[kBlockSize];  // a start is far shorter: never handed to an output
    LineWriter start{nullptr, scratch, 0, 0, false, false};
    putParameters(start, property != nullptr ? property->property : "X-CONTACTS", params);
    if (start.used > kKnownStartBytes) {
        return false;
    }
    std::memcpy(slot.name, name, length);
    slot.nameLength = length;
    std::memcpy(slot.start, scratch, start.used);
    slot.startLength = start.used;
    slot.property = property;
    return true;
}

// The table's entry for `name`, kept now when it can be; null when it is not
// kept. Sets `length` to the name's.
const KnownName* knownName(KnownNames& known, const char* name, std::size_t& length) {
    std::uint32_t hash = kHashStart;
    for (length = 0; name[length] != '\0'; ++length) {
        hash = (hash ^ static_cast<unsigned char>(name[length])) * kHashPrime;
    }
    if (length == 0 || length > kKnownNameBytes) {
        return nullptr;
    }
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
        KnownName& slot = known.slots[(hash + probe) % kKnownNames];
        if (slot.nameLength == 0) {
            return keepName(slot, name, length) ? &slot : nullptr;
        }
        if (slot.nameLength == length && std::memcmp(slot.name, name, length) == 0) {
            return &slot;
        }
    }
    return nullptr;
}

// Writes one attribute; as UID when `asUid`, whatever the setting (the
// table keeps a name's start as the setting writes it).
void writeAttribute(LineWriter& line, KnownNames& known, const attribute& entry, bool asUid) {
    std::size_t length = 0;
    const KnownName* name = asUid ? nullptr : knownName(known, entry.name, length);
    if (name != nullptr) {
        putLineBytes(line, name->start, name->startLength);
        putAttributeValue(line, name->property, entry);
        return;
    }
    length = asUid ? std::strlen(entry.name) : length;
    Parameters params{};
    const PropertyName* property =
        propertyOfName(entry.name, length, params, asUid || uidLines == UidLines::kAll);
    putParameters(line, property != nullptr ? property->property : "X-CONTACTS", params);
    putAttributeValue(line, property, entry);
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

void writeCard(LineWriter& line, KnownNames& known, const Contact* contact) {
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
    LineWriter line{out, block, 0, 0, written != VcardVersion::k21, false};
    KnownNames known{};
    flockfile(out);
    writeCard(line, known, contact);
    flushLineBlock(line);
    funlockfile(out);
}

bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    char block[kBlockSize];
    LineWriter line{out, block, 0, 0, written != VcardVersion::k21, false};
    KnownNames known{};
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
