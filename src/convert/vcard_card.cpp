// SPDX-License-Identifier: GPL-3.0-or-later
// One vCard being read: the facts of its properties and their decoded values.
#include "convert/vcard_card.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "convert/convert.h"
#include "convert/text_encoding.h"
#include "format/heap.h"
#include "format/short_copy.h"

namespace {

constexpr int kFirstCardRoom = 32;     // lines a card's store first has room for
constexpr char kTelScheme[] = "tel:";  // the scheme of a TEL's URI value, in any case

bool isEncodingWord(const char* bytes, std::size_t length) {
    return isWord(bytes, length, "QUOTED-PRINTABLE") || isWord(bytes, length, "BASE64") ||
           isWord(bytes, length, "8BIT") || isWord(bytes, length, "7BIT") ||
           isWord(bytes, length, "B");
}

// Calls `visit` with each item of a TYPE list, or of a bare parameter.
template <typename Visit>
void eachType(const char* list, std::size_t length, Visit visit) {
    const char* end = list + length;
    while (list < end) {
        const char* comma =
            static_cast<const char*>(std::memchr(list, ',', static_cast<std::size_t>(end - list)));
        const char* itemEnd = comma != nullptr ? comma : end;
        auto itemLength = static_cast<std::size_t>(itemEnd - list);
        if (itemLength > 0 && !visit(list, itemLength)) {
            return;
        }
        list = comma != nullptr ? comma + 1 : end;
    }
}

// Notes a pref, and whether there is any other type.
void noteTypes(PropertyFacts* facts, const char* list, std::size_t length) {
    eachType(list, length, [facts](const char* item, std::size_t itemLength) {
        bool pref = isWord(item, itemLength, "pref");
        facts->preferred = facts->preferred || pref;
        facts->typed = facts->typed || !pref;
        return true;
    });
}

// Whether a bare 2.1 parameter is a type (not an encoding or a value kind).
bool isBareType(const ParamView& param) {
    return !isEncodingWord(param.name, param.nameLength) &&
           !isWord(param.name, param.nameLength, "URL") &&
           !isWord(param.name, param.nameLength, "INLINE") &&
           !isWord(param.name, param.nameLength, "CID");
}

void noteParam(PropertyFacts* facts, const ParamView& param) {
    if (param.value == nullptr) {
        if (isWord(param.name, param.nameLength, "QUOTED-PRINTABLE")) {
            facts->quotedPrintable = true;
        } else if (isWord(param.name, param.nameLength, "BASE64")) {
            facts->binary = true;
        } else if (isWord(param.name, param.nameLength, "URL")) {
            facts->uri = true;
        } else if (isBareType(param)) {
            noteTypes(facts, param.name, param.nameLength);
        }
        return;
    }
    // The names differ from each other, so at most one is met: the commonest
    // in the cards written here (NAME, PREF, TYPE) are asked first.
    if (isWord(param.name, param.nameLength, "X-CONTACTS-NAME") ||
        (isWord(param.name, param.nameLength, "NAME") && facts->kind == PropertyKind::kXContacts &&
         facts->xName == nullptr)) {
        facts->xName = param.value;
        facts->xNameLength = param.valueLength;
    } else if (isWord(param.name, param.nameLength, "PREF")) {
        facts->preferred = facts->preferred || isWord(param.value, param.valueLength, "1");
    } else if (isWord(param.name, param.nameLength, "TYPE")) {
        noteTypes(facts, param.value, param.valueLength);
    } else if (isWord(param.name, param.nameLength, "ENCODING")) {
        facts->quotedPrintable = isWord(param.value, param.valueLength, "QUOTED-PRINTABLE");
        facts->binary = isWord(param.value, param.valueLength, "B") ||
                        isWord(param.value, param.valueLength, "BASE64");
    } else if (isWord(param.name, param.nameLength, "VALUE")) {
        facts->binary = facts->binary || isWord(param.value, param.valueLength, "BINARY");
        facts->uri = isWord(param.value, param.valueLength, "URI") ||
                     isWord(param.value, param.valueLength, "URL");
    } else if (isWord(param.name, param.nameLength, "CHARSET")) {
        facts->charset = param.value;
        facts->charsetLength = param.valueLength;
    }
}

// Decodes a value's transfer encoding and character set into card.raw. A
// value asked for again (N's five parts) is decoded once: card.raw still
// holds it when card.rawLine is its line. A value of a plain card with
// neither is taken where it stands, without a copy: most values are.
bool decodeRaw(CardReading& card, const PropertyFacts& facts) {
    if (card.rawLine != 0 && card.rawLine == facts.number) {
        return true;
    }
    card.rawLine = 0;
    const PropertyView& view = facts.view;
    if (card.plainText && !facts.quotedPrintable && facts.charset == nullptr) {
        card.raw = TextSpan{view.value, view.valueLength};
    } else {
        card.decoded.length = 0;
        bool decoded = facts.quotedPrintable
                           ? decodeQuotedPrintable(view.value, view.valueLength, &card.decoded)
                           : appendBytes(&card.decoded, view.value, view.valueLength);
        if (!decoded || !valueToUtf8(&card.decoded, facts.charset, facts.charsetLength)) {
            return false;
        }
        card.raw = TextSpan{card.decoded.bytes, card.decoded.length};
    }
    card.rawLine = facts.number;
    card.componentsFound = false;
    return true;
}

// Undoes the text escapes of `length` bytes into card.value; bytes without
// a backslash, most values, are taken where they stand.
bool unescapeValue(CardReading& card, const char* bytes, std::size_t length) {
    if (length == 0 || std::memchr(bytes, '\\', length) == nullptr) {
        card.value = TextSpan{bytes, length};
        return true;
    }
    card.unescaped.length = 0;
    if (!unescapeText(bytes, length, card.allEscapes, &card.unescaped)) {
        return false;
    }
    card.value = TextSpan{card.unescaped.bytes, card.unescaped.length};
    return true;
}

// Whether a value is a URI other than data: (which holds the data itself):
// a scheme of letters, digits, '+', '-' and '.', then ':'.
bool looksLikeUri(const char* value, std::size_t length) {
    std::size_t i = 0;
    while (i < length && ((value[i] | ' ') >= 'a' && (value[i] | ' ') <= 'z')) {
        ++i;
    }
    while (i > 0 && i < length &&
           (std::isalnum(static_cast<unsigned char>(value[i])) != 0 || value[i] == '+' ||
            value[i] == '-' || value[i] == '.')) {
        ++i;
    }
    return i > 0 && i < length && value[i] == ':' && !isWord(value, i, "data");
}

// Notes the parameters of the lines this program's writer writes most,
// without a walk over them: an X-CONTACTS line's NAME="..." alone, with no
// quote inside, and a main phone's PREF=1. False for any other parameters.
bool noteUsualParams(PropertyFacts* facts) {
    constexpr char kXName[] = "NAME=\"";
    constexpr std::size_t kXNameLength = sizeof kXName - 1;
    constexpr char kPreferred[] = "PREF=1";
    const char* params = facts->view.params;
    std::size_t length = facts->view.paramsLength;
    if (facts->kind == PropertyKind::kXContacts && length > kXNameLength &&
        std::memcmp(params, kXName, kXNameLength) == 0 && params[length - 1] == '"' &&
        std::memchr(params + kXNameLength, '"', length - kXNameLength - 1) == nullptr) {
        facts->xName = params + kXNameLength;
        facts->xNameLength = length - kXNameLength - 1;
        return true;
    }
    if (length == sizeof kPreferred - 1 && std::memcmp(params, kPreferred, length) == 0) {
        facts->preferred = true;
        return true;
    }
    return false;
}

// Reads the parameters of line `index` into `facts`; false for a line that
// is no property.
bool parseFacts(const CardReading& card, int index, PropertyFacts* facts) {
    const CardLine& line = card.lines[index];
    if (!line.property) {
        return false;  // no facts: factsOf hands back none for it
    }
    // Each field is given its value once: a record cleared first was cleared
    // by a block store for every line, and then written again.
    facts->view = viewOf(line.spans, card.text.bytes + line.offset, line.length);
    facts->kind = kindOf(facts->view.name, facts->view.nameLength);
    facts->number = line.number;
    facts->quotedPrintable = false;
    facts->binary = false;
    facts->uri = false;
    facts->preferred = false;
    facts->typed = false;
    facts->charset = nullptr;
    facts->charsetLength = 0;
    facts->xName = nullptr;
    facts->xNameLength = 0;
    if (!noteUsualParams(facts)) {
        const char* cursor = facts->view.params;
        ParamView param{};
        while (nextParam(&cursor, facts->view.params + facts->view.paramsLength, &param)) {
            noteParam(facts, param);
        }
    }
    bool media = facts->kind == PropertyKind::kMedia;
    if (media && !facts->binary && !facts->uri) {
        facts->uri = looksLikeUri(facts->view.value, facts->view.valueLength);
    }
    facts->binary = facts->binary || (media && !facts->uri);
    facts->uri = facts->uri && media;
    return true;
}

}  // namespace

void gatherFacts(CardReading& card) {
    for (int i = 0; i < card.count; ++i) {
        card.lines[i].property = parseFacts(card, i, &card.lines[i].facts);
    }
    card.plainText = inputsTriedAsUtf8() && card.asciiText;
}

// The whole value as text, in card.value.
bool textValue(CardReading& card, const PropertyFacts& facts) {
    return decodeRaw(card, facts) && unescapeValue(card, card.raw.bytes, card.raw.length);
}

// Component `which` of a structured value, as text, in card.value.
bool componentValue(CardReading& card, const PropertyFacts& facts, int which) {
    if (!decodeRaw(card, facts)) {
        return false;
    }
    if (!card.componentsFound) {
        findComponents(card.raw.bytes, card.raw.length, &card.components);
        card.componentsFound = true;
    }
    const char* start = card.raw.bytes + card.components.starts[which];
    std::size_t length = card.components.lengths[which];
    if (!card.components.escaped) {
        card.value = TextSpan{start, length};
        return true;
    }
    return unescapeValue(card, start, length);
}

// The non-empty components of a structured value joined with ", ", in card.value.
bool joinedValue(CardReading& card, const PropertyFacts& facts) {
    if (!decodeRaw(card, facts)) {
        return false;
    }
    const char* raw = card.raw.bytes;
    std::size_t total = card.raw.length;
    ByteBuffer& joined = card.name;  // free until the attribute's name is built
    joined.length = 0;
    for (std::size_t at = 0;; ++at) {  // ++at steps over the ';' after a part
        bool escaped = false;          // unescapeValue looks for a backslash itself
        std::size_t length = componentLength(raw + at, total - at, &escaped);
        if (!unescapeValue(card, raw + at, length)) {
            return false;
        }
        if (card.value.length > 0) {
            if ((joined.length > 0 && !appendText(&joined, ", ")) ||
                !appendBytes(&joined, card.value.bytes, card.value.length)) {
                return false;
            }
        }
        at += length;
        if (at >= total) {
            break;
        }
    }
    card.unescaped.length = 0;
    bool copied = appendBytes(&card.unescaped, joined.bytes, joined.length);
    card.value = TextSpan{card.unescaped.bytes, card.unescaped.length};
    return copied;
}

// A TEL's number, without a tel: URI's scheme, in card.value.
bool telValue(CardReading& card, const PropertyFacts& facts) {
    if (!textValue(card, facts)) {
        return false;
    }
    std::size_t scheme = sizeof kTelScheme - 1;
    if (card.value.length >= scheme && isWord(card.value.bytes, scheme, kTelScheme)) {
        card.value.bytes += scheme;
        card.value.length -= scheme;
    }
    return true;
}

bool appendTypes(ByteBuffer* buffer, const PropertyFacts& facts) {
    const char* cursor = facts.view.params;
    const char* end = facts.view.params + facts.view.paramsLength;
    ParamView param{};
    bool first = true;
    bool appended = true;
    auto append = [buffer, &first, &appended](const char* item, std::size_t length) {
        if (isWord(item, length, "pref")) {
            return true;
        }
        appended = (first || appendByte(buffer, ',')) && appendLower(buffer, item, length);
        first = false;
        return appended;
    };
    while (appended && nextParam(&cursor, end, &param)) {
        if (param.value == nullptr && isBareType(param)) {
            eachType(param.name, param.nameLength, append);
        } else if (param.value != nullptr && isWord(param.name, param.nameLength, "TYPE")) {
            eachType(param.value, param.valueLength, append);
        }
    }
    return appended;
}

bool appendLower(ByteBuffer* buffer, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (!appendByte(buffer, lowerAscii(bytes[i]))) {
            return false;
        }
    }
    return true;
}

namespace {

// The byte that a caret before `*cursor` stands for (^^ ^n ^' and ^r for a
// CR), `*cursor` moved past the byte it escapes; any other caret is itself.
char caretByte(const char** cursor, const char* end) {
    char next = *cursor < end ? **cursor : '\0';
    char byte = next == '^'    ? '^'
                : next == 'n'  ? '\n'
                : next == 'r'  ? '\r'
                : next == '\'' ? '"'
                               : '\0';
    if (byte == '\0') {
        return '^';
    }
    ++*cursor;
    return byte;
}

}  // namespace

// Undoes the caret escapes of a parameter value (RFC 6868). The bytes up to
// the next caret are copied at once.
bool appendCaretDecoded(ByteBuffer* buffer, const char* bytes, std::size_t length) {
    const char* end = bytes + length;
    while (bytes < end) {
        const auto* caret = static_cast<const char*>(
            std::memchr(bytes, '^', static_cast<std::size_t>(end - bytes)));
        const char* runEnd = caret != nullptr ? caret : end;
        if (!appendBytes(buffer, bytes, static_cast<std::size_t>(runEnd - bytes))) {
            return false;
        }
        if (caret == nullptr) {
            return true;
        }
        bytes = caret + 1;
        if (!appendByte(buffer, caretByte(&bytes, end))) {
            return false;
        }
    }
    return true;
}

namespace {

// Appends a line to a card's text. Where the text has room, which it has
// for all but a card's first lines, the line is copied here, 16 bytes at a
// time and its last few bytes by copyShort: a line of a card is some 20 to
// 40 bytes, and calls of appendBytes and memcpy for each cost more than
// the copy.
bool appendLine(ByteBuffer& text, const TextSpan& line) {
    constexpr std::size_t kStep = 16;
    if (text.room - text.length < line.length) {
        return appendBytes(&text, line.bytes, line.length);
    }
    char* to = text.bytes + text.length;  // null only for an empty line, which copies nothing
    std::size_t at = 0;
    for (; line.length - at > kShortCopyMost; at += kStep) {
        std::memcpy(to + at, line.bytes + at, kStep);
    }
    copyShort(to + at, line.bytes + at, line.length - at);
    text.length += line.length;
    return true;
}

}  // namespace

// Keeps one logical line of the card being read.
bool keepLine(CardReading& card, const TextSpan& line, long number, const PropertyView* view,
              bool ascii) {
    if (card.count == card.room) {
        void* grown = growArray(card.lines, &card.room, kFirstCardRoom, sizeof(CardLine));
        if (grown == nullptr) {
            return false;
        }
        card.lines = static_cast<CardLine*>(grown);
    }
    // The line's facts are left as they are until gatherFacts gives them:
    // clearing them here cost a block store for every line.
    CardLine& kept = card.lines[card.count++];
    kept.offset = card.text.length;
    kept.length = line.length;
    kept.number = number;
    kept.property = view != nullptr;
    kept.spans = view != nullptr ? spansOf(*view, line.bytes) : PropertySpans{};
    kept.label = -1;
    kept.labelling = false;
    card.asciiText = card.asciiText && ascii;
    return appendLine(card.text, line);
}

void releaseCard(CardReading& card) {
    releaseBytes(&card.text);
    releaseBytes(&card.decoded);
    releaseBytes(&card.unescaped);
    releaseBytes(&card.name);
    heapRelease(card.lines);
}
