// SPDX-License-Identifier: GPL-3.0-or-later
// Reading vCards into contacts: the cards of an input (a card inside a card
// is a contact of its own), and the fields of one card mapped onto a contact
// through the converter's vocabulary.
#include "convert/vcard_reader.h"

#include <algorithm>
#include <cstring>

#include "convert/byte_buffer.h"
#include "convert/convert.h"
#include "convert/text_encoding.h"
#include "convert/vcard_card.h"
#include "convert/vcard_labels.h"
#include "convert/vcard_line_reader.h"
#include "convert/vcard_lines.h"
#include "convert/vocabulary.h"
#include "format/heap.h"

namespace {

constexpr int kFirstOpenCards = 4;      // cards open at once a reading first has room for
constexpr char kLabelStart[] = "_$!<";  // around the label of one of Apple's own types
constexpr char kLabelEnd[] = ">!$_";

bool draftFromValue(ContactDraft* draft, int field, const CardReading& card, long number) {
    return draftField(draft, field, card.value.bytes, card.value.length, number);
}

// Adds an attribute of a name from the vocabulary with card.value as its value.
bool draftNamed(ContactDraft* draft, const char* name, const CardReading& card, long number) {
    return card.value.length == 0 || draftAttribute(draft, name, std::strlen(name),
                                                    card.value.bytes, card.value.length, number);
}

// N's other parts as the first attributes: prefix, middle name, suffix.
bool convertNameParts(CardReading& card, ContactDraft* draft, const PropertyFacts& name) {
    return componentValue(card, name, 3) &&
           draftNamed(draft, kPrefixAttribute, card, name.number) &&
           componentValue(card, name, 2) &&
           draftNamed(draft, kMiddleNameAttribute, card, name.number) &&
           componentValue(card, name, 4) && draftNamed(draft, kSuffixAttribute, card, name.number);
}

// N's family and given names, and its other parts as attributes; `*named`
// tells whether the names are not both empty.
bool convertName(CardReading& card, ContactDraft* draft, const PropertyFacts& name, bool* named) {
    if (!componentValue(card, name, 0)) {
        return false;
    }
    *named = card.value.length > 0;
    if (!draftFromValue(draft, kLastNameField, card, name.number) ||
        !componentValue(card, name, 1)) {
        return false;
    }
    *named = *named || card.value.length > 0;
    return draftFromValue(draft, kFirstNameField, card, name.number) &&
           convertNameParts(card, draft, name);
}

// The last and first names: N's family and given names; with no N, or an
// empty one, FN, else ORG, as the last name.
bool convertNames(CardReading& card, ContactDraft* draft) {
    const PropertyFacts* fullName = nullptr;
    const PropertyFacts* org = nullptr;
    bool haveName = false;  // only the first N counts
    for (int i = 0; i < card.count; ++i) {
        const PropertyFacts* facts = factsOf(card, i);
        if (facts == nullptr) {
            continue;
        }
        bool named = false;
        if (!haveName && facts->kind == PropertyKind::kName) {
            haveName = true;
            if (!convertName(card, draft, *facts, &named)) {
                return false;
            }
            if (named) {
                return true;
            }
        } else if (fullName == nullptr && facts->kind == PropertyKind::kFullName) {
            fullName = facts;
        } else if (org == nullptr && facts->kind == PropertyKind::kOrganization) {
            org = facts;
        }
    }
    if (fullName != nullptr) {
        return textValue(card, *fullName) &&
               draftFromValue(draft, kLastNameField, card, fullName->number);
    }
    return org == nullptr ||
           (joinedValue(card, *org) && draftFromValue(draft, kLastNameField, card, org->number));
}

// The phone: the preferred TEL, else the first; its line index, or -1.
int choosePhone(const CardReading& card) {
    int first = -1;
    for (int i = 0; i < card.count; ++i) {
        const PropertyFacts* facts = factsOf(card, i);
        if (facts == nullptr || facts->kind != PropertyKind::kTel || facts->binary) {
            continue;
        }
        if (facts->preferred) {
            return i;
        }
        if (first < 0) {
            first = i;
        }
    }
    return first;
}

// Appends the types of line `index` and its group's label (Apple's own
// types without their marks), joined by ',', in UTF-8: the types are made
// UTF-8 here, the label's text already is. card.value is used on the way.
bool appendAllTypes(CardReading& card, int index, ByteBuffer* into) {
    const PropertyFacts& facts = *factsOf(card, index);
    std::size_t before = into->length;
    // Most properties have no type but pref (facts.typed says so when they
    // are read), and their types are not gathered again.
    if (facts.typed) {
        ByteBuffer types{nullptr, 0, 0};
        bool typed = appendTypes(&types, facts) &&
                     (card.plainText || valueToUtf8(&types, nullptr, 0)) &&
                     appendBytes(into, types.bytes, types.length);
        releaseBytes(&types);
        if (!typed) {
            return false;
        }
    }
    int label = card.lines[index].label;
    const PropertyFacts* labelFacts = label >= 0 ? factsOf(card, label) : nullptr;
    if (labelFacts == nullptr) {
        return true;
    }
    if (!textValue(card, *labelFacts)) {
        return false;
    }
    const char* text = card.value.bytes;
    std::size_t length = card.value.length;
    std::size_t marks = sizeof kLabelStart - 1;
    if (length >= 2 * marks && std::memcmp(text, kLabelStart, marks) == 0 &&
        std::memcmp(text + length - marks, kLabelEnd, marks) == 0) {
        text += marks;
        length -= 2 * marks;
    }
    if (length == 0) {
        return true;
    }
    return (into->length == before || appendByte(into, ',')) && appendLower(into, text, length);
}

// The main phone's types as the attribute "phone type".
bool convertPhone(CardReading& card, ContactDraft* draft, int phone) {
    const PropertyFacts* facts = phone >= 0 ? factsOf(card, phone) : nullptr;
    if (facts == nullptr) {
        return true;
    }
    card.name.length = 0;
    if (!appendAllTypes(card, phone, &card.name) || !telValue(card, *facts) ||
        !draftFromValue(draft, kPhoneField, card, facts->number)) {
        return false;
    }
    return card.name.length == 0 ||
           draftAttribute(draft, kPhoneTypeAttribute, sizeof kPhoneTypeAttribute - 1,
                          card.name.bytes, card.name.length, facts->number);
}

// The value of line `index` in card.value and its attribute name in
// `*name`; `*bare` gets the name's length without its types.
bool attributeOf(CardReading& card, int index, const PropertyFacts& facts, TextSpan* name,
                 std::size_t* bare) {
    // X-CONTACTS, the commonest property of the cards written here, is none
    // of the vocabulary's: the table is not searched for it.
    const PropertyName* property = facts.kind == PropertyKind::kXContacts
                                       ? nullptr
                                       : propertyNamed(facts.view.name, facts.view.nameLength);
    ByteBuffer types{nullptr, 0, 0};
    bool named = appendAllTypes(card, index, &types);
    PropertyValue kind = property != nullptr ? property->value : PropertyValue::kText;
    bool valued = named && (kind == PropertyValue::kStructured ? joinedValue(card, facts)
                            : kind == PropertyValue::kTel      ? telValue(card, facts)
                                                               : textValue(card, facts));
    // An X-CONTACTS name of a plain card without a caret escape or a type,
    // the usual one, is the parameter's own bytes.
    bool asItStands = valued && facts.xName != nullptr && card.plainText && types.length == 0 &&
                      std::memchr(facts.xName, '^', facts.xNameLength) == nullptr;
    if (asItStands) {
        *name = TextSpan{facts.xName, facts.xNameLength};
        *bare = facts.xNameLength;
    } else if (valued) {
        card.name.length = 0;
        if (facts.xName != nullptr) {
            named = appendCaretDecoded(&card.name, facts.xName, facts.xNameLength);
        } else if (property != nullptr) {
            named = appendText(&card.name, property->attribute);
        } else {
            named = appendLower(&card.name, facts.view.name, facts.view.nameLength);
        }
        // The name in UTF-8 (the types are) before the kind's length is
        // taken, which a name too long is cut back to. A plain card's is.
        named = named && (card.plainText || valueToUtf8(&card.name, nullptr, 0));
        *bare = card.name.length;
        named =
            named && (types.length == 0 || (appendByte(&card.name, ' ') &&
                                            appendBytes(&card.name, types.bytes, types.length)));
        *name = TextSpan{card.name.bytes, card.name.length};
    }
    releaseBytes(&types);
    return valued && named;
}

// Whether a property gives no attribute: the file's own, the card's frame,
// its names and a label of another line.
bool isSkipped(const CardReading& card, int index, const PropertyFacts& facts) {
    // Of the properties that describe the file, VERSION has a kind of its
    // own; the others (PRODID, REV) are among those of no kind.
    PropertyKind kind = facts.kind;
    return kind == PropertyKind::kBegin || kind == PropertyKind::kEnd ||
           kind == PropertyKind::kName || kind == PropertyKind::kFullName ||
           kind == PropertyKind::kVersion || card.lines[index].labelling ||
           (kind == PropertyKind::kOther &&
            describesTheFile(facts.view.name, facts.view.nameLength));
}

// Reports a PHOTO, LOGO, SOUND or KEY, or a binary value, as left out.
bool reportMedia(CardReading& card, ContactDraft* draft, const PropertyFacts& facts) {
    card.name.length = 0;
    if (!appendLower(&card.name, facts.view.name, facts.view.nameLength)) {
        return false;
    }
    reportField(draft, facts.number, card.name.bytes, card.name.length,
                facts.uri ? FieldReason::kUri : FieldReason::kBinary, 0);
    return true;
}

// Adds the attribute of one property; a typed name too long for the file
// keeps its bare name, its types reported.
bool convertProperty(CardReading& card, ContactDraft* draft, int index,
                     const PropertyFacts& facts) {
    TextSpan name{nullptr, 0};
    std::size_t bare = 0;
    if (!attributeOf(card, index, facts, &name, &bare)) {
        return false;
    }
    if (name.length > kTagNameLimit && bare <= kTagNameLimit && bare < name.length) {
        reportField(draft, facts.number, name.bytes, name.length, FieldReason::kTypesLeftOut,
                    kTagNameLimit);
        name.length = bare;
    }
    return draftAttribute(draft, name.bytes, name.length, card.value.bytes, card.value.length,
                          facts.number);
}

// Every property but the names and the phone, in card order, as attributes.
bool convertAttributes(CardReading& card, ContactDraft* draft, int phone) {
    for (int i = 0; i < card.count; ++i) {
        const PropertyFacts* facts = i != phone ? factsOf(card, i) : nullptr;
        if (facts == nullptr || isSkipped(card, i, *facts)) {
            continue;
        }
        bool converted = facts->binary || facts->uri ? reportMedia(card, draft, *facts)
                                                     : convertProperty(card, draft, i, *facts);
        if (!converted) {
            return false;
        }
    }
    return true;
}

// Whether a card's VERSION says 2.1, whose values know only the \; and \\ escapes.
bool isVersion21(const CardReading& card) {
    for (int i = 0; i < card.count; ++i) {
        const PropertyFacts* facts = factsOf(card, i);
        if (facts != nullptr && facts->kind == PropertyKind::kVersion) {
            return isWord(facts->view.value, facts->view.valueLength, "2.1");
        }
    }
    return false;
}

// Builds the contact of a card read whole (or up to the end of the input)
// and keeps it; false when memory ran out.
bool finishCard(CardReading& card, bool closed, ContactBatch* batch, ProgressReport progress) {
    gatherFacts(card);
    if (!linkLabels(card)) {
        return false;
    }
    card.allEscapes = !isVersion21(card);
    ContactDraft draft;
    beginDraft(&draft);
    int phone = choosePhone(card);
    bool converted = convertNames(card, &draft) && convertPhone(card, &draft, phone) &&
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

// Whether a line (split into `view` when it is a property) is BEGIN:VCARD or
// END:VCARD (`word` says which).
template <std::size_t Size>
bool isFrame(const PropertyView& view, bool property, const char (&word)[Size]) {
    // The line's first byte (view.group starts the line) is compared first:
    // most lines differ there. A grouped name counts only when its group
    // starts with the frame's first letter, which is looked for at the start.
    if (!property || (view.group[0] | ' ') != (word[0] | ' ') ||
        !isWord(view.name, view.nameLength, word)) {
        return false;
    }
    std::size_t length = view.valueLength;
    while (length > 0 && (view.value[length - 1] == ' ' || view.value[length - 1] == '\t')) {
        --length;
    }
    return isWord(view.value, length, "VCARD");
}

// The cards open at one time: the outermost first. A card inside a card is
// a contact of its own, kept after the card around it.
struct OpenCards {
    CardReading* cards;  // heap array of `room` cards; the first `count` are open
    long* marks;         // for each open card, the batch's count at its BEGIN
    int count;           // cards open
    int room;            // cards the arrays have room for
};

bool openCard(OpenCards& open, long begin, const ContactBatch& batch) {
    if (open.count == open.room) {
        int room = open.room == 0 ? kFirstOpenCards : open.room * 2;
        void* cards = heapResize(open.cards, sizeof(CardReading) * static_cast<std::size_t>(room));
        if (cards == nullptr) {
            reportMessage("Error allocating memory");
            return false;
        }
        open.cards = static_cast<CardReading*>(cards);
        void* marks = heapResize(open.marks, sizeof(long) * static_cast<std::size_t>(room));
        if (marks == nullptr) {
            reportMessage("Error allocating memory");
            return false;
        }
        open.marks = static_cast<long*>(marks);
        for (int i = open.room; i < room; ++i) {
            open.cards[i] = CardReading{};
        }
        open.room = room;
    }
    CardReading& card = open.cards[open.count];
    card.text.length = 0;
    card.count = 0;
    card.asciiText = true;
    card.rawLine = 0;  // a slot used before holds no value decoded for this card
    card.begin = begin;
    open.marks[open.count++] = batch.count;
    return true;
}

// Finishes the innermost open card; its contact goes before those of the
// cards it held.
bool closeCard(OpenCards& open, bool closed, ContactBatch* batch, ProgressReport progress) {
    --open.count;
    long mark = open.marks[open.count];
    if (!finishCard(open.cards[open.count], closed, batch, progress)) {
        return false;
    }
    Contact** contacts = batch->contacts;
    std::rotate(contacts + mark, contacts + batch->count - 1, contacts + batch->count);
    return true;
}

void releaseOpenCards(OpenCards& open) {
    for (int i = 0; i < open.room; ++i) {
        releaseCard(open.cards[i]);
    }
    heapRelease(open.cards);
    heapRelease(open.marks);
}

// Reads the lines of `lines` card by card; false when memory ran out.
bool readCards(LineReader* lines, OpenCards& open, ContactBatch* batch, ProgressReport progress,
               bool* anyCard) {
    TextSpan line{nullptr, 0};
    long number = 0;
    bool failed = false;
    PropertyView view{};
    bool property = false;
    while (!failed && readPropertyLine(lines, &line, &number, &view, &property, &failed)) {
        if (isFrame(view, property, "BEGIN")) {
            failed = !openCard(open, number, *batch);
            *anyCard = true;
        } else if (open.count > 0 && isFrame(view, property, "END")) {
            failed = !closeCard(open, true, batch, progress);
        } else if (open.count > 0) {
            failed = !keepLine(open.cards[open.count - 1], line, number, property ? &view : nullptr,
                               lines->lineAscii);
        }
    }
    while (!failed && open.count > 0) {
        failed = !closeCard(open, false, batch, progress);
    }
    return !failed;
}

}  // namespace

ReadResult readVcards(FILE* in, ContactBatch* batch, ProgressReport progress) {
    LineReader lines = startLines(in);
    OpenCards open{nullptr, nullptr, 0, 0};
    bool anyCard = false;
    bool read = readCards(&lines, open, batch, progress, &anyCard);
    // No bytes at all is the vCard of an empty list, as the writer writes it.
    bool empty = lines.lines == 0;
    releaseLines(&lines);
    releaseOpenCards(open);
    if (!read) {
        return ReadResult::kNoMemory;
    }
    if (std::ferror(in) != 0) {
        return ReadResult::kReadError;
    }
    return anyCard || empty ? ReadResult::kRead : ReadResult::kNoContacts;
}
