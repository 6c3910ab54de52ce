// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute names that attributeNameReadsBack has passed. A CSV file's
// columns, or a vCard's common names, come again in every row or card, and
// copying each to check it for a NUL, a '>' and each fixed element's name
// cost a fifth of draftAttribute: a name found here is told by its length
// and one compare. A slot is chosen from the name's length and its first,
// middle and last bytes; a name of the same slot takes it over. Only names of
// no NUL and at most kTagNameLimit bytes are kept, so a name found here needs
// no other check.
#include "convert/passed_names.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "format/contacts_file_steps.h"
#include "format/contacts_file_vocabulary.h"

namespace {

struct PassedName {
    std::size_t length;         // 0 for a slot never filled: an empty name never passes
    char bytes[kTagNameLimit];  // the name, not NUL-terminated
};
constexpr unsigned kPassedSlotBits = 7;  // 128 slots: the common names rarely share one
constexpr std::size_t kPassedSlots = std::size_t{1} << kPassedSlotBits;
constexpr std::uint64_t kSlotSpread = 0x9e3779b97f4a7c15ULL;  // an odd number of mixed bits
constexpr unsigned kBitsPerByte = 8;
constexpr unsigned kWordBits = 64;
// The names passed; namePasses writes a slot, namePassedBefore reads it.
PassedName passedNames[kPassedSlots];

PassedName& passedSlot(const char* name, std::size_t length) {
    std::uint64_t key = length;
    if (length > 0) {
        for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            key = key << kBitsPerByte | static_cast<unsigned char>(name[at]);
        }
    }
    return passedNames[(key * kSlotSpread) >> (kWordBits - kPassedSlotBits)];
}

}  // namespace

bool namePassedBefore(const char* name, std::size_t length) {
    const PassedName& slot = passedSlot(name, length);
    // The loader's compare of a short name, in line: memcmp's call cost more
    // than the compare of a name of a few bytes.
    return length > 0 && slot.length == length &&
           contactsfile::sameShort(slot.bytes, name, static_cast<int>(length));
}

bool namePasses(const char* name, std::size_t length) {
    char text[kTagNameSize] = "";
    if (length > 0) {
        std::memcpy(text, name, length);
        text[length] = '\0';
    }
    if (!attributeNameReadsBack(text)) {
        return false;
    }
    PassedName& slot = passedSlot(name, length);
    slot.length = length;  // not 0: an empty name does not read back
    std::memcpy(slot.bytes, name, length);
    return true;
}
