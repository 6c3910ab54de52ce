// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered list's inner parts: the index of its last names, the one link
// and unlink that change it, and what its walk reads of its state. Only the
// list's own files and its tests include it.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>

#include "format/heap.h"
#include "format/records.h"

namespace contactlist {

// A last name as the index compares it: the text, and its first eight bytes
// packed so that comparing the numbers compares those bytes as strcmp does.
// Most comparisons end on the numbers, without reaching the text.
struct Key {
    std::uint64_t prefix;
    const char* text;
};

constexpr int kPrefixBytes = 8;                   // bytes of a last name packed in a key
constexpr std::uint64_t kLastPrefixByte = 0xFFU;  // the packed prefix's last byte

// The key of a last name; the text is not copied.
inline Key keyOf(const char* text) {
    constexpr int kByteBits = 8;  // bits of one packed byte
    std::uint64_t prefix = 0;
    bool ended = false;
    for (int i = 0; i < kPrefixBytes; ++i) {
        ended = ended || text[i] == '\0';
        prefix = (prefix << kByteBits) | (ended ? 0U : static_cast<unsigned char>(text[i]));
    }
    return Key{prefix, text};
}

// Compares two keys as strcmp compares their texts.
inline bool keyLess(const Key& a, const Key& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    if ((a.prefix & kLastPrefixByte) == 0) {
        return false;  // both texts end within the prefix: equal
    }
    return std::strcmp(a.text + kPrefixBytes, b.text + kPrefixBytes) < 0;
}

// One group of contacts that share a last name: its first contact in list
// order, keyed by that contact's last name. Both may change to another
// contact of the same last name, which keeps the entry's place in the index.
struct Group {
    mutable Key key;
    mutable Contact* first;
};

// Orders groups, and looks them up, by last name as strcmp does.
struct GroupOrder {
    using is_transparent = void;
    bool operator()(const Group& a, const Group& b) const { return keyLess(a.key, b.key); }
    bool operator()(const Group& a, const Key& b) const { return keyLess(a.key, b); }
    bool operator()(const Key& a, const Group& b) const { return keyLess(a, b.key); }
};

// The index: one entry per distinct last name in the list, its nodes taken
// through the allocation seam.
using GroupIndex = std::set<Group, GroupOrder, HeapAllocator<Group>>;

// Whether two contacts bear the same last name.
inline bool sameLast(const Contact* a, const Contact* b) {
    return std::strcmp(a->last, b->last) == 0;
}

// Links `contact` before `successor` (null: at the end) with all state in step; false if no memory.
bool link(Contact* contact, Contact* successor);
// Links `count` contacts of one last name, each one's `next` and the next
// one's `previous` already linking them in that order, before `successor`
// (null: at the end) with all state in step; false, nothing changed, when
// the index cannot grow for a new last name. `runMarked`: every contact of the
// run carries the heap's mark of a listed contact already (see markBatch),
// which is then counted, not set again.
bool linkRun(Contact* const* run, int count, Contact* successor, bool runMarked);
// Gives each of `count` contacts about to be linked the heap's mark of a
// listed contact, in the order given; true when every one took it, so that
// linkRun may be told they carry it. A contact that is then not linked is
// released, and a released block's mark counts for nothing.
bool markBatch(Contact* const* contacts, int count);
// Takes `contact` out of the list with all state in step; the caller owns it then, links null.
void unlink(Contact* contact);
// What a contact of last name `last` goes before to stand in front of that name; null: the end.
Contact* successorFor(const char* last);
// The index, for the walk's scouts; it changes only through link and unlink.
const GroupIndex& groupIndex();
// Whether a link was set by hand (editHead's code 2): the index may then not describe the links.
bool linksSetByHand();

}  // namespace contactlist
