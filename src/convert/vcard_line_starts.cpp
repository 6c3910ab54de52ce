// SPDX-License-Identifier: GPL-3.0-or-later
// The starts of the vCard lines being written, and the table of those one
// call of the writer has made. A line's start is made whole first, before
// the writer knows whether its value must be quoted-printable, whose
// parameters then go before its ':'.
#include "convert/vcard_line_starts.h"

#include <cstring>

#include "convert/vcard_line_writer.h"
#include "format/contacts_file_vocabulary.h"

namespace {

constexpr unsigned char kFirstHigh = 0x80;

void putTypes(LineWriter& line, const Parameters& params, VcardVersion written) {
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
void putParameters(LineWriter& line, const char* property, const Parameters& params,
                   VcardVersion written) {
    putLineRaw(line, property);
    putTypes(line, params, written);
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

// The property an attribute named `name` is written as, null for X-CONTACTS,
// and the parameters of its line's start; a uid is written as UID when
// `uidAsProperty`.
const PropertyName* propertyOfName(const char* name, std::size_t length, Parameters& params,
                                   VcardVersion written, bool uidAsProperty) {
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

// The start of an attribute's line ("EMAIL;TYPE=work", "X-CONTACTS;NAME=
// \"manager\"") and its property follow from its name alone, and the cards
// of a file mostly repeat a few names. Splitting each name, looking it up
// among the vocabulary's rows and writing its parameters again was a tenth
// of the writer's work; instead a name seen before is found in a small table
// kept for one call of the writer. Every name is a text of its own, so the
// table is searched by the name's bytes (a hash of its key picks the first
// of kProbes slots), never by its pointer. A name that is long, has a byte
// from 0x80 (whose report must come for every line) or finds its slots taken
// is written the long way.
constexpr std::size_t kProbes = 4;                 // slots a name may take
constexpr std::size_t kKeyWord = 8;                // bytes of each word of a key
constexpr std::size_t kKeyHalfWord = 4;            // the words' bytes of a shorter name
constexpr std::size_t kKeyedWhole = 2 * kKeyWord;  // longest name its key tells whole
constexpr unsigned kByteBits = 8;
constexpr std::uint64_t kHashOdd = 0x9e3779b97f4a7c15U;  // a multiplier that mixes the bits
constexpr unsigned kHashShift = 64 - kKnownNameBits;     // the best mixed bits taken

// A name's key: its length and its first and last 8 bytes (4 and 4 for a
// name of 4 to 7 bytes, the bytes themselves in `head` for a shorter one).
// Two names of up to kKeyedWhole bytes are the same when their keys are,
// so they are told apart by two compares of words, not a memcmp; a longer
// name is compared whole too. Computing it costs a few loads, where a hash
// of every byte cost a multiplication each.
NameKey keyOf(const char* name, std::size_t length) {
    NameKey key{0, 0, length};
    if (length >= kKeyWord) {
        std::memcpy(&key.head, name, kKeyWord);
        std::memcpy(&key.tail, name + length - kKeyWord, kKeyWord);
    } else if (length >= kKeyHalfWord) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, name, kKeyHalfWord);
        std::memcpy(&tail, name + length - kKeyHalfWord, kKeyHalfWord);
        key.head = head;
        key.tail = tail;
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            key.head = key.head << kByteBits | static_cast<unsigned char>(name[i]);
        }
    }
    return key;
}

// Fills a free slot for `name`: false when it is not kept.
bool keepName(const KnownNames& known, KnownName& slot, const char* name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= kFirstHigh) {
            return false;
        }
    }
    const PropertyName* property = nullptr;
    char start[kBlockSize];
    std::size_t startLength =
        makeAttributeStart(start, name, length, known.version, known.uidAsProperty, property);
    if (startLength > kKnownStartBytes) {
        return false;
    }
    std::memcpy(slot.name, name, length);
    slot.key = keyOf(name, length);
    std::memcpy(slot.start, start, startLength);
    slot.startLength = startLength;
    slot.property = property;
    return true;
}

}  // namespace

Parameters phoneParameters(const char* types) {
    return Parameters{types, types != nullptr ? std::strlen(types) : 0, true, nullptr, nullptr, 0};
}

void beginKnownNames(KnownNames& known, VcardVersion version, bool uidAsProperty) {
    known.version = version;
    known.uidAsProperty = uidAsProperty;
    for (KnownName& slot : known.slots) {
        slot.key.length = 0;
    }
    char start[kBlockSize];
    known.phoneStartLength = makeStart(start, "TEL", phoneParameters(nullptr), version);
    std::memcpy(known.phoneStart, start, known.phoneStartLength);
}

std::size_t makeStart(char* start, const char* property, const Parameters& params,
                      VcardVersion version) {
    LineWriter made = lineWriter(nullptr, start, false);  // a start never fills the block
    putParameters(made, property, params, version);
    putLineLiteral(made, ":");
    return made.used;
}

std::size_t makeAttributeStart(char* start, const char* name, std::size_t length,
                               VcardVersion version, bool uidAsProperty,
                               const PropertyName*& property) {
    Parameters params{};
    property = propertyOfName(name, length, params, version, uidAsProperty);
    return makeStart(start, property != nullptr ? property->property : "X-CONTACTS", params,
                     version);
}

const KnownName* knownName(KnownNames& known, const char* name, std::size_t& length) {
    length = std::strlen(name);
    if (length == 0 || length > kKnownNameBytes) {
        return nullptr;
    }
    NameKey key = keyOf(name, length);
    std::uint64_t hash = ((key.head ^ (key.tail + length)) * kHashOdd) >> kHashShift;
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
        KnownName& slot = known.slots[(hash + probe) % kKnownNames];
        if (slot.key.length == 0) {
            return keepName(known, slot, name, length) ? &slot : nullptr;
        }
        if (slot.key.length == length && slot.key.head == key.head && slot.key.tail == key.tail &&
            (length <= kKeyedWhole || std::memcmp(slot.name, name, length) == 0)) {
            return &slot;
        }
    }
    return nullptr;
}
