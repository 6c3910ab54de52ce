// Reading vCards into contacts: the cards of an input, and the fields of one
// card mapped onto a contact.
#include "vcard_reader.h"

#include <cstring>

#include "byte_buffer.h"
#include "convert.h"
#include "convert_progress.h"
#include "heap.h"
#include "vcard_lines.h"

namespace {

constexpr int kFirstCardRoom = 32;  // lines a card's store first has room for

// One logical line of a card, kept in the card's text.
struct CardLine {
    std::size_t offset;  // where it starts in the card's text
    std::size_t length;  // its bytes
    long number;         // its first physical line
};

// The lines of the card being read, and the buffers its fields are decoded in.
struct CardReading {
    ByteBuffer text;   // the card's logical lines, one after another
    CardLine* lines;   // heap array of `room` entries
    int count;         // lines kept
    int room;          // entries `lines` has room for
    long begin;        // the line of its BEGIN:VCARD
    bool allEscapes;   // 3.0 and 4.0 text escapes (2.1 has only \;)
    ByteBuffer raw;    // a value after its transfer encoding and character set
    ByteBuffer value;  // a value after its text escapes
    ByteBuffer name;   // an attribute name being built
};

// What the parameters of one property say.
struct PropertyFacts {
    PropertyView view;      // the property's parts
    long number;            // its line
    bool quotedPrintable;   // ENCODING=QUOTED-PRINTABLE or 2.1's bare form
    bool binary;            // base64 or binary data
    bool preferred;         // PREF=1, TYPE=pref or 2.1's bare PREF
    const char* charset;    // CHARSET's value, or null
    std::size_t charsetLength;
    const char* type;       // the first TYPE that is not pref, or null
    std::size_t typeLength;
    const char* xName;      // X-CONTACTS's NAME, still caret-escaped, or null
    std::size_t xNameLength;
};

bool isEncodingWord(const char* bytes, std::size_t length) {
    return sameWord(bytes, length, "QUOTED-PRINTABLE") || sameWord(bytes, length, "BASE64") ||
           sameWord(bytes, length, "8BIT") || sameWord(bytes, length, "7BIT") ||
           sameWord(bytes, length, "B");
}

// Takes the first item of a TYPE list that is not pref; notes a pref.
void noteTypes(PropertyFacts* facts, const char* list, std::size_t length) {
    const char* end = list + length;
    while (list < end) {
        const char* comma = static_cast<const char*>(std::memchr(list, ',', end - list));
        const char* itemEnd = comma != nullptr ? comma : end;
        auto itemLength = static_cast<std::size_t>(itemEnd - list);
        if (sameWord(list, itemLength, "pref")) {
            facts->preferred = true;
        } else if (facts->type == nullptr && itemLength > 0) {
            facts->type = list;
            facts->typeLength = itemLength;
        }
        list = comma != nullptr ? comma + 1 : end;
    }
}

void noteParam(PropertyFacts* facts, const ParamView& param) {
    if (param.value == nullptr) {
        if (sameWord(param.name, param.nameLength, "QUOTED-PRINTABLE")) {
            facts->quotedPrintable = true;
        } else if (sameWord(param.name, param.nameLength, "BASE64")) {
            facts->binary = true;
        } else if (!isEncodingWord(param.name, param.nameLength)) {
            noteTypes(facts, param.name, param.nameLength);
        }
        return;
    }
    if (sameWord(param.name, param.nameLength, "ENCODING")) {
        facts->quotedPrintable = sameWord(param.value, param.valueLength, "QUOTED-PRINTABLE");
        facts->binary = sameWord(param.value, param.valueLength, "B") ||
                        sameWord(param.value, param.valueLength, "BASE64");
    } else if (sameWord(param.name, param.nameLength, "VALUE")) {
        facts->binary = facts->binary || sameWord(param.value, param.valueLength, "BINARY");
    } else if (sameWord(param.name, param.nameLength, "CHARSET")) {
        facts->charset = param.value;
        facts->charsetLength = param.valueLength;
    } else if (sameWord(param.name, param.nameLength, "PREF")) {
        facts->preferred = facts->preferred || sameWord(param.value, param.valueLength, "1");
    } else if (sameWord(param.name, param.nameLength, "TYPE")) {
        noteTypes(facts, param.value, param.valueLength);
    } else if (sameWord(param.name, param.nameLength, "NAME") && facts->xName == nullptr) {
        facts->xName = param.value;
        facts->xNameLength = param.valueLength;
    }
}

bool isProperty(const PropertyFacts& facts, const char* name) {
    return sameWord(facts.view.name, facts.view.nameLength, name);
}

// The facts of line `index`; false for a line that is no property.
bool factsOf(const CardReading& card, int index, PropertyFacts* facts) {
    const CardLine& line = card.lines[index];
    *facts = PropertyFacts{};
    facts->number = line.number;
    if (!parseProperty(card.text.bytes + line.offset, line.length, &facts->view)) {
        return false;
    }
    const char* cursor = facts->view.params;
    ParamView param{};
    while (nextParam(&cursor, facts->view.params + facts->view.paramsLength, &param)) {
        noteParam(facts, param);
    }
    facts->binary = facts->binary || isProperty(*facts, "PHOTO") || isProperty(*facts, "LOGO") ||
                    isProperty(*facts, "SOUND") || isProperty(*facts, "KEY");
    return true;
}

// Decodes a value's transfer encoding and character set into card.raw.
bool decodeRaw(CardReading& card, const PropertyFacts& facts) {
    card.raw.length = 0;
    const PropertyView& view = facts.view;
    bool decoded = facts.quotedPrintable
                       ? decodeQuotedPrintable(view.value, view.valueLength, &card.raw)
                       : appendBytes(&card.raw, view.value, view.valueLength);
    if (!decoded) {
        return false;
    }
    return facts.charset == nullptr ||
           convertToUtf8(&card.raw, facts.charset, facts.charsetLength);
}

// The whole value as text, in card.value.
bool textValue(CardReading& card, const PropertyFacts& facts) {
    card.value.length = 0;
    return decodeRaw(card, facts) &&
           unescapeText(card.raw.bytes, card.raw.length, card.allEscapes, &card.value);
}

// Component `which` of a structured value, as text, in card.value.
bool componentValue(CardReading& card, const PropertyFacts& facts, int which) {
    card.value.length = 0;
    if (!decodeRaw(card, facts)) {
        return false;
    }
    const char* at = card.raw.bytes;
    std::size_t left = card.raw.length;
    for (int i = 0; i < which && left > 0; ++i) {
        std::size_t skip = componentLength(at, left);
        at += skip < left ? skip + 1 : skip;
        left -= skip < left ? skip + 1 : skip;
    }
    return unescapeText(at, componentLength(at, left), card.allEscapes, &card.value);
}

// The non-empty components of a structured value joined with ", ", in card.value.
bool joinedValue(CardReading& card, const PropertyFacts& facts) {
    card.value.length = 0;
    if (!decodeRaw(card, facts)) {
        return false;
    }
    const char* at = card.raw.bytes;
    const char* end = at + card.raw.length;
    ByteBuffer& joined = card.name;  // free until the attribute's name is built
    joined.length = 0;
    while (at <= end) {
        std::size_t length = componentLength(at, static_cast<std::size_t>(end - at));
        std::size_t before = card.value.length;
        if (!unescapeText(at, length, card.allEscapes, &card.value)) {
            return false;
        }
        if (card.value.length > before) {
            if ((joined.length > 0 && !appendText(&joined, ", ")) ||
                !appendBytes(&joined, card.value.bytes + before, card.value.length - before)) {
                return false;
            }
        }
        at += length + 1;
    }
    card.value.length = 0;
    return appendBytes(&card.value, joined.bytes, joined.length);
}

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
    return !org ||
           (joinedValue(card, orgFacts) && draftFromValue(draft, kLastNameField, card,
                                                          orgFacts.number));
}

// A TEL's number, without a tel: URI's scheme, in card.value.
bool telValue(CardReading& card, const PropertyFacts& facts) {
    if (!textValue(card, facts)) {
        return false;
    }
    if (card.value.length >= 4 && sameWord(card.value.bytes, 4, "tel:")) {
        std::memmove(card.value.bytes, card.value.bytes + 4, card.value.length - 4);
        card.value.length -= 4;
    }
    return true;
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
    {"EMAIL", "email", ValueKind::kText},        {"ADR", "address", ValueKind::kJoined},
    {"ORG", "org", ValueKind::kJoined},          {"TITLE", "title", ValueKind::kText},
    {"BDAY", "birthday", ValueKind::kText},      {"NOTE", "note", ValueKind::kText},
    {"URL", "url", ValueKind::kText},            {"NICKNAME", "nickname", ValueKind::kText},
    {"TEL", "tel", ValueKind::kTel},             {"X-CONTACTS", "x-contacts", ValueKind::kNamed},
};

// Properties that give no attribute: the card's frame and its names.
constexpr const char* kSkippedProperties[] = {"BEGIN", "END", "VERSION", "N", "FN"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool appendLower(ByteBuffer* buffer, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!appendByte(buffer, lower(bytes[i]))) {
            return false;
        }
    }
    return true;
}

// Undoes the caret escapes of a parameter value: ^^ ^n ^' (RFC 6868).
bool appendCaretDecoded(ByteBuffer* buffer, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '^' && i + 1 < length) {
            char next = bytes[i + 1];
            if (next == '^' || next == 'n' || next == '\'') {
                c = next == 'n' ? '\n' : next == '\'' ? '"' : '^';
                ++i;
            }
        }
        if (!appendByte(buffer, c)) {
            return false;
        }
    }
    return true;
}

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
           (appendByte(&card.name, ' ') &&
            appendLower(&card.name, facts.type, facts.typeLength));
}

bool isSkipped(const PropertyFacts& facts) {
    for (const char* name : kSkippedProperties) {
        if (isProperty(facts, name)) {
            return true;
        }
    }
    return false;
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
bool finishCard(CardReading& card, bool closed, ContactBatch* batch) {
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
    Contact* contact = finishDraft(&draft);
    if (contact == nullptr || !keepConverted(batch, contact)) {
        return false;
    }
    showProgress(batch->count);
    return true;
}

// Keeps one logical line of the card being read.
bool keepLine(CardReading& card, const ByteBuffer& line, long number) {
    if (card.count == card.room) {
        int room = card.room == 0 ? kFirstCardRoom : card.room * 2;
        void* grown = heapResize(card.lines, sizeof(CardLine) * static_cast<std::size_t>(room));
        if (grown == nullptr) {
            std::fprintf(stderr, "Error allocating memory\n");
            return false;
        }
        card.lines = static_cast<CardLine*>(grown);
        card.room = room;
    }
    card.lines[card.count++] = CardLine{card.text.length, line.length, number};
    return appendBytes(&card.text, line.bytes, line.length);
}

// Whether a line is BEGIN:VCARD or END:VCARD (`word` says which).
bool isFrame(const ByteBuffer& line, const char* word) {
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

void releaseCard(CardReading& card) {
    releaseBytes(&card.text);
    releaseBytes(&card.raw);
    releaseBytes(&card.value);
    releaseBytes(&card.name);
    heapRelease(card.lines);
}

// Reads the lines of `lines` card by card; false when memory ran out.
bool readCards(LineReader* lines, CardReading& card, ContactBatch* batch, bool* anyCard) {
    ByteBuffer line{nullptr, 0, 0};
    long number = 0;
    bool inCard = false;
    bool failed = false;
    while (!failed && readLogicalLine(lines, &line, &number, &failed)) {
        if (isFrame(line, "BEGIN")) {
            failed = inCard && !finishCard(card, false, batch);
            card.text.length = 0;
            card.count = 0;
            card.begin = number;
            inCard = true;
            *anyCard = true;
        } else if (inCard && isFrame(line, "END")) {
            failed = !finishCard(card, true, batch);
            inCard = false;
        } else if (inCard) {
            failed = !keepLine(card, line, number);
        }
    }
    if (!failed && inCard) {
        failed = !finishCard(card, false, batch);
    }
    releaseBytes(&line);
    return !failed;
}

}  // namespace

ReadResult readVcards(FILE* in, ContactBatch* batch) {
    LineReader lines = startLines(in);
    CardReading card{};
    bool anyCard = false;
    bool read = readCards(&lines, card, batch, &anyCard);
    releaseLines(&lines);
    releaseCard(card);
    if (!read) {
        return ReadResult::kNoMemory;
    }
    if (std::ferror(in) != 0) {
        return ReadResult::kReadError;
    }
    return anyCard ? ReadResult::kRead : ReadResult::kNoContacts;
}
