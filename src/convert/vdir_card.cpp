// SPDX-License-Identifier: GPL-3.0-or-later
// One card of a vdir as text: a card file's bytes decoded and read into its
// contact and UID, and a contact written as the bytes of its card.
#include "convert/vdir_card.h"

#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/input_decoding.h"
#include "convert/text_encoding.h"
#include "convert/vcard_line_reader.h"
#include "convert/vcard_lines.h"
#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "format/contacts_file_reader.h"

namespace {

constexpr std::size_t kCardOverhead = 256;  // a card's bytes beyond its texts, at first
constexpr std::size_t kBytesPerText = 3;    // written bytes per text byte, at first
constexpr std::size_t kLineOverhead = 40;   // a property's bytes beyond its texts, at first

// The first size to try for a contact's card.
std::size_t cardEstimate(const Contact* contact) {
    std::size_t texts =
        std::strlen(contact->first) + std::strlen(contact->last) + std::strlen(contact->phone);
    std::size_t estimate = kCardOverhead + kBytesPerText * 2 * texts;
    for (int i = 0; i < contact->attrsize; ++i) {
        std::size_t pair = std::strlen(contact->list[i].name) + std::strlen(contact->list[i].value);
        estimate += kLineOverhead + kBytesPerText * pair;
    }
    return estimate;
}

// A card file's bytes as the vCard reader reads them: through the pass that
// decodes a vCard input, so that a card in UTF-16 or UTF-32 reads as one in
// UTF-8.
struct CardText {
    FILE* bytes;             // the bytes as they are
    PreparedInput prepared;  // what the readers read
};

// Opens `length` bytes (at least one) for the readers; false when they
// cannot be opened, `*noMemory` set when memory ran out (after its message).
bool openCardText(const char* bytes, std::size_t length, CardText* text, bool* noMemory) {
    text->bytes = fmemopen(const_cast<char*>(bytes), length, "r");
    text->prepared = PreparedInput{nullptr, ByteBuffer{nullptr, 0, 0}, false};
    if (text->bytes == nullptr) {
        // The bytes are in memory and there are some: what failed is memory.
        reportMessage("Error Allocating memory");
        *noMemory = true;
        return false;
    }
    if (!prepareInput(text->bytes, InputText::kPerValue, &text->prepared)) {
        // The bytes are in memory: what failed is memory.
        *noMemory = true;
        finishInput(&text->prepared);
        std::fclose(text->bytes);
        return false;
    }
    return true;
}

void closeCardText(CardText* text) {
    finishInput(&text->prepared);
    releaseCharsets();
    std::fclose(text->bytes);
}

// Reads one card's text; the contact when it holds exactly one card, else
// null (`*noMemory` set when memory ran out).
Contact* contactOfText(FILE* in, bool* noMemory) {
    ContactBatch batch{nullptr, 0, 0};
    ReadResult result = readVcards(in, &batch, nullptr);
    Contact* contact = nullptr;
    if (result == ReadResult::kRead && batch.count == 1) {
        contact = batch.contacts[0];
        batch.count = 0;
    }
    *noMemory = result == ReadResult::kNoMemory;
    releaseContactBatch(&batch);
    return contact;
}

// The text of the card's first UID into `*uid` (null when it has none); false
// when memory ran out.
bool uidOfCard(FILE* in, char** uid) {
    LineReader lines = startLines(in);
    ByteBuffer line{nullptr, 0, 0};
    ByteBuffer value{nullptr, 0, 0};
    long number = 0;
    bool failed = false;
    PropertyView view{};
    while (*uid == nullptr && readLogicalLine(&lines, &line, &number, &failed)) {
        if (parseProperty(line.bytes, line.length, &view) &&
            sameWord(view.name, view.nameLength, "UID")) {
            failed = !unescapeText(view.value, view.valueLength, true, &value) ||
                     (*uid = copyText(value.bytes, value.length)) == nullptr;
            if (failed) {
                break;
            }
        }
    }
    releaseBytes(&value);
    releaseBytes(&line);
    releaseLines(&lines);
    return !failed;
}

}  // namespace

bool readCardText(const ByteBuffer& bytes, Contact** contact, char** uid) {
    CardText text{};
    bool noMemory = false;
    if (bytes.length == 0 || !openCardText(bytes.bytes, bytes.length, &text, &noMemory)) {
        return !noMemory;
    }
    *contact = contactOfText(text.prepared.stream, &noMemory);
    std::rewind(text.prepared.stream);
    noMemory = noMemory || !uidOfCard(text.prepared.stream, uid);
    closeCardText(&text);
    return !noMemory;
}

Contact* contactOfCard(const char* bytes, std::size_t length, bool* noMemory) {
    CardText text{};
    if (length == 0 || !openCardText(bytes, length, &text, noMemory)) {
        return nullptr;
    }
    Contact* contact = contactOfText(text.prepared.stream, noMemory);
    closeCardText(&text);
    return contact;
}

bool cardBytes(const Contact* contact, UidLines uids, ByteBuffer* out) {
    out->length = 0;
    std::size_t room = cardEstimate(contact);
    for (;;) {
        if (out->room < room && !reserveBytes(out, room - out->length)) {
            return false;
        }
        FILE* card = fmemopen(out->bytes, out->room, "w");
        if (card == nullptr) {
            return false;
        }
        UidLines before = setUidLines(uids);
        writeVcard(card, contact);
        setUidLines(before);
        long written = std::ftell(card);
        bool whole = std::fflush(card) == 0 && std::ferror(card) == 0 && written >= 0 &&
                     static_cast<std::size_t>(written) + 1 < out->room;
        std::fclose(card);
        if (whole) {
            out->length = static_cast<std::size_t>(written);
            return true;
        }
        room = out->room * 2;  // the estimate fell short: once more, with twice the room
    }
}
