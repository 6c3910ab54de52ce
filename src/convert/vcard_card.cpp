// SPDX-License-Identifier: GPL-3.0-or-later
// One vCard being read: the facts of its properties and their decoded values.
#include "convert/vcard_card.h"

#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "format/heap.h"

namespace {

constexpr int kFirstCardRoom = 32;     // lines a card's store first has room for
constexpr char kTelScheme[] = "tel:";  // the scheme of a TEL's URI value, in any case

bool isEncodingWord(const char* bytes, std::size_t length) {
    return sameWord(bytes, length, "QUOTED-PRINTABLE") || sameWord(bytes, length, "BASE64") ||
           sameWord(bytes, length, "8BIT") || sameWord(bytes, length, "7BIT") ||
           sameWord(bytes, length, "B");
}

// Takes the first item of a TYPE list that is not pref; notes a pref.
void noteTypes(PropertyFacts* facts, const char* list, std::size_t length) {
    const char* end = list + length;
    while (list < end) {
        const char* comma =
            static_cast<const char*>(std::memchr(list, ',', static_cast<std::size_t>(end - list)));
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
    return facts.charset == nullptr || convertToUtf8(&card.raw, facts.charset, facts.charsetLength);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Parses line `index` into `facts`; false for a line that is no property.
bool parseFacts(const CardReading& card, int index, PropertyFacts* facts) {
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

}  // namespace

bool isProperty(const PropertyFacts& facts, const char* name) {
    return sameWord(facts.view.name, facts.view.nameLength, name);
}

// The facts of line `index`; false for a line that is no property.
bool factsOf(const CardReading& card, int index, PropertyFacts* facts) {
    *facts = card.lines[index].facts;
    return card.lines[index].property;
}

void gatherFacts(CardReading& card) {
    for (int i = 0; i < card.count; ++i) {
        card.lines[i].property = parseFacts(card, i, &card.lines[i].facts);
    }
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
    const char* raw = card.raw.bytes;
    std::size_t total = card.raw.length;
    ByteBuffer& joined = card.name;  // free until the attribute's name is built
    joined.length = 0;
    for (std::size_t at = 0;; ++at) {  // ++at steps over the ';' after a part
        std::size_t length = componentLength(raw + at, total - at);
        std::size_t before = card.value.length;
        if (!unescapeText(raw + at, length, card.allEscapes, &card.value)) {
            return false;
        }
        if (card.value.length > before) {
            if ((joined.length > 0 && !appendText(&joined, ", ")) ||
                !appendBytes(&joined, card.value.bytes + before, card.value.length - before)) {
                return false;
            }
        }
        at += length;
        if (at >= total) {
            break;
        }
    }
    card.value.length = 0;
    return appendBytes(&card.value, joined.bytes, joined.length);
}

// A TEL's number, without a tel: URI's scheme, in card.value.
bool telValue(CardReading& card, const PropertyFacts& facts) {
    if (!textValue(card, facts)) {
        return false;
    }
    std::size_t scheme = sizeof kTelScheme - 1;
    if (card.value.length >= scheme && sameWord(card.value.bytes, scheme, kTelScheme)) {
        std::memmove(card.value.bytes, card.value.bytes + scheme, card.value.length - scheme);
        card.value.length -= scheme;
    }
    return true;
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

// Keeps one logical line of the card being read.
bool keepLine(CardReading& card, const ByteBuffer& line, long number) {
    if (card.count == card.room) {
        int room = card.room == 0 ? kFirstCardRoom : card.room * 2;
        void* grown = heapResize(card.lines, sizeof(CardLine) * static_cast<std::size_t>(room));
        if (grown == nullptr) {
            reportMessage("Error allocating memory");
            return false;
        }
        card.lines = static_cast<CardLine*>(grown);
        card.room = room;
    }
    card.lines[card.count++] = CardLine{card.text.length, line.length, number, false, {}};
    return appendBytes(&card.text, line.bytes, line.length);
}

void releaseCard(CardReading& card) {
    releaseBytes(&card.text);
    releaseBytes(&card.raw);
    releaseBytes(&card.value);
    releaseBytes(&card.name);
    heapRelease(card.lines);
}
