// SPDX-License-Identifier: GPL-3.0-or-later
// Reading vCards into contacts: the cards of an input, and the fields of one
// card mapped onto a contact.
#include "convert/vcard_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "convert/byte_buffer.h"
#include "convert/convert.h"
#include "convert/vcard_card.h"
#include "convert/vcard_lines.h"
#include "format/heap.h"

namespace {

bool draftFromValue(ContactDraft* draft, int field, const CardReading& card, long number) {
    return draftField(draft, field, card.value.bytes, card.value.length, number);
}

// The last and first names: N's family and given names; with no N at all,
// FN, else ORG, as the last name.
bool convertNames(CardReading& card, ContactDraft* draft) {
    PropertyFacts facts{};
    const PropertyFacts* fullName = nullptr;
    PropertyFacts fullNameFacts{};
    PropertyFacts orgFacts{};
    bool org = false;
    for (int i = 0; i < card.count; ++i) {
        if (!factsOf(card, i, &facts)) {
            continue;
        }
        if (isProperty(facts, "N")) {
            return componentValue(card, facts, 0) &&
                   draftFromValue(draft, kLastNameField, card, facts.number) &&
                   componentValue(card, facts, 1) &&
                   draftFromValue(draft, kFirstNameField, card, facts.number);
        }
        if (fullName == nullptr && isProperty(facts, "FN")) {
            fullNameFacts = facts;
            fullName = &fullNameFacts;
        } else if (!org && isProperty(facts, "ORG")) {
            orgFacts = facts;
            org = true;
        }
    }
    if (fullName != nullptr) {
        return textValue(card, *fullName) &&
               draftFromValue(draft, kLastNameField, card, fullName->number);
    }
    return !org || (joinedValue(card, orgFacts) &&
                    draftFromValue(draft, kLastNameField, card, orgFacts.number));
}

// The phone: the preferred TEL, else the first; its line index, or -1.
int choosePhone(const CardReading& card) {
    int first = -1;
    PropertyFacts facts{};
    for (int i = 0; i < card.count; ++i) {
        if (!factsOf(card, i, &facts) || !isProperty(facts, "TEL") || facts.binary) {
            continue;
        }
        if (facts.preferred) {
            return i;
        }
        if (first < 0) {
            first = i;
        }
    }
    return first;
}

// How a property's value becomes an attribute's.
enum class ValueKind { kText, kJoined, kTel, kNamed };

// The properties with an attribute name of their own.
struct MappedProperty {
    const char* property;   // the vCard property
    const char* attribute;  // the attribute it becomes
    ValueKind kind;         // how its value is read
};

constexpr MappedProperty kMappedProperties[] = {
    {"EMAIL", "email", ValueKind::kText},   {"ADR", "address", ValueKind::kJoined},
    {"ORG", "org", ValueKind::kJoined},     {"TITLE", "title", ValueKind::kText},
    {"BDAY", "birthday", ValueKind::kText}, {"NOTE", "note", ValueKind::kText},
    {"URL", "url", ValueKind::kText},       {"NICKNAME", "nickname", ValueKind::kText},
    {"TEL", "tel", ValueKind::kTel},        {"X-CONTACTS", "x-contacts", ValueKind::kNamed},
};

// Properties that give no attribute: the card's frame and its names.
constexpr const char* kSkippedProperties[] = {"BEGIN", "END", "VERSION", "N", "FN"};

// The attribute name and value of one property, in card.name and card.value.
bool attributeOf(CardReading& card, const PropertyFacts& facts) {
    const MappedProperty* mapped = nullptr;
    for (const MappedProperty& entry : kMappedProperties) {
        if (isProperty(facts, entry.property)) {
            mapped = &entry;
        }
    }
    ValueKind kind = mapped != nullptr ? mapped->kind : ValueKind::kText;
    bool valued = kind == ValueKind::kJoined ? joinedValue(card, facts)
                  : kind == ValueKind::kTel  ? telValue(card, facts)
                                             : textValue(card, facts);
    if (!valued) {
        return false;
    }
    card.name.length = 0;
    if (mapped == nullptr) {
        return appendLower(&card.name, facts.view.name, facts.view.nameLength);
    }
    if (kind == ValueKind::kNamed && facts.xName != nullptr) {
        return appendCaretDecoded(&card.name, facts.xName, facts.xNameLength);
    }
    if (!appendText(&card.name, mapped->attribute)) {
        return false;
    }
    return kind != ValueKind::kTel || facts.type == nullptr ||
           (appendByte(&card.name, ' ') && appendLower(&card.name, facts.type, facts.typeLength));
}

bool isSkipped(const PropertyFacts& facts) {
    return std::any_of(std::begin(kSkippedProperties), std::end(kSkippedProperties),
                       [&facts](const char* name) { return isProperty(facts, name); });
}

// Every property but the names and the phone, in card order, as attributes.
bool convertAttributes(CardReading& card, ContactDraft* draft, int phone) {
    PropertyFacts facts{};
    for (int i = 0; i < card.count; ++i) {
        if (i == phone || !factsOf(card, i, &facts) || isSkipped(facts)) {
            continue;
        }
        if (facts.binary) {
            card.name.length = 0;
            if (!appendLower(&card.name, facts.view.name, facts.view.nameLength)) {
                return false;
            }
            reportField(draft, facts.number, card.name.bytes, card.name.length,
                        FieldReason::kBinary, 0);
            continue;
        }
        if (!attributeOf(card, facts) ||
            !draftAttribute(draft, card.name.bytes, card.name.length, card.value.bytes,
                            card.value.length, facts.number)) {
            return false;
        }
    }
    return true;
}

// Whether a card's VERSION says 2.1, whose values know only the \; escape.
bool isVersion21(const CardReading& card) {
    PropertyFacts facts{};
    for (int i = 0; i < card.count; ++i) {
        if (factsOf(card, i, &facts) && isProperty(facts, "VERSION")) {
            return sameWord(facts.view.value, facts.view.valueLength, "2.1");
        }
    }
    return false;
}

// Builds the contact of the card read so far and keeps it.
bool finishCard(CardReading& card, bool closed, ContactBatch* batch, ProgressReport progress) {
    gatherFacts(card);
    card.allEscapes = !isVersion21(card);
    ContactDraft draft{};
    int phone = choosePhone(card);
    PropertyFacts facts{};
    bool converted = convertNames(card, &draft) &&
                     (phone < 0 || (factsOf(card, phone, &facts) && telValue(card, facts) &&
                                    draftFromValue(&draft, kPhoneField, card, facts.number))) &&
                     convertAttributes(card, &draft, phone);
    if (!converted) {
        abandonDraft(&draft);
        return false;
    }
    if (!closed) {
        reportContact(&draft, card.begin, "card not closed by END:VCARD, converted");
    }
    return keepDraft(&draft, batch, progress);
}

// Whether a line is BEGIN:VCARD or END:VCARD (`word` says which).
bool isFrame(const ByteBuffer& line, const char* word) {
    if (line.length == 0 || (line.bytes[0] | ' ') != (word[0] | ' ')) {
        return false;  // most lines: not even the first letter
    }
    PropertyView view{};
    if (!parseProperty(line.bytes, line.length, &view) ||
        !sameWord(view.name, view.nameLength, word)) {
        return false;
    }
    std::size_t length = view.valueLength;
    while (length > 0 && (view.value[length - 1] == ' ' || view.value[length - 1] == '\t')) {
        --length;
    }
    return sameWord(view.value, length, "VCARD");
}

// Reads the lines of `lines` card by card; false when memory ran out.
bool readCards(LineReader* lines, CardReading& card, ContactBatch* batch, ProgressReport progress,
               bool* anyCard) {
    ByteBuffer line{nullptr, 0, 0};
    long number = 0;
    bool inCard = false;
    bool failed = false;
    while (!failed && readLogicalLine(lines, &line, &number, &failed)) {
        if (isFrame(line, "BEGIN")) {
            failed = inCard && !finishCard(card, false, batch, progress);
            card.text.length = 0;
            card.count = 0;
            card.begin = number;
            inCard = true;
            *anyCard = true;
        } else if (inCard && isFrame(line, "END")) {
            failed = !finishCard(card, true, batch, progress);
            inCard = false;
        } else if (inCard) {
            failed = !keepLine(card, line, number);
        }
    }
    if (!failed && inCard) {
        failed = !finishCard(card, false, batch, progress);
    }
    releaseBytes(&line);
    return !failed;
}

}  // namespace

ReadResult readVcards(FILE* in, ContactBatch* batch, ProgressReport progress) {
    LineReader lines = startLines(in);
    CardReading card{};
    bool anyCard = false;
    bool read = readCards(&lines, card, batch, progress, &anyCard);
    // No bytes at all is the vCard of an empty list, as the writer writes it.
    bool empty = lines.lines == 0;
    releaseLines(&lines);
    releaseCard(card);
    if (!read) {
        return ReadResult::kNoMemory;
    }
    if (std::ferror(in) != 0) {
        return ReadResult::kReadError;
    }
    return anyCard || empty ? ReadResult::kRead : ReadResult::kNoContacts;
}
