// SPDX-License-Identifier: GPL-3.0-or-later
// The batch add of the ordered list: a loaded file's contacts sorted by last
// name and linked through the list's one link.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/contact_list.h"
#include "console/contact_list_internal.h"
#include "format/heap.h"

namespace {

using contactlist::Key;
using contactlist::keyOf;
using contactlist::kLastPrefixByte;
using contactlist::kPrefixBytes;
using contactlist::link;
using contactlist::sameLast;
using contactlist::successorFor;

// One contact of a batch: the first sixteen bytes of its last name, packed
// as the index packs eight, its last name, and its place in the batch. Two
// words spare most comparisons of a large sort a visit to the text itself.
struct Arrival {
    Key leading;                // the first eight bytes packed, and the last name
    std::uint64_t secondEight;  // the eight bytes after those, packed the same way
    int position;               // the contact's place in the batch
};

constexpr int kArrivalBytes = 2 * kPrefixBytes;

Arrival arrivalOf(const char* last, int position) {
    Key leading = keyOf(last);
    bool longer = (leading.prefix & kLastPrefixByte) != 0;
    return Arrival{leading, longer ? keyOf(last + kPrefixBytes).prefix : 0, position};
}

bool arrivalLess(const Arrival& a, const Arrival& b) {
    if (a.leading.prefix != b.leading.prefix) {
        return a.leading.prefix < b.leading.prefix;
    }
    if (a.secondEight != b.secondEight) {
        return a.secondEight < b.secondEight;
    }
    if ((a.secondEight & kLastPrefixByte) != 0) {
        int order = std::strcmp(a.leading.text + kArrivalBytes, b.leading.text + kArrivalBytes);
        if (order != 0) {
            return order < 0;
        }
    }
    return a.position < b.position;
}

bool inLastNameOrder(Contact* const* contacts, int count) {
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(contacts[i - 1]->last, contacts[i]->last) > 0) {
            return false;
        }
    }
    return true;
}

// The order in which to link a batch: by last name, and by place in the
// batch among equal last names. Null when there is no memory for it.
Arrival* sortedArrivals(Contact* const* contacts, int count) {
    auto* order =
        static_cast<Arrival*>(heapAllocate(sizeof(Arrival) * static_cast<std::size_t>(count)));
    if (order == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        order[i] = arrivalOf(contacts[i]->last, i);
    }
    std::sort(order, order + count,
              [](const Arrival& a, const Arrival& b) { return arrivalLess(a, b); });
    return order;
}

// The i-th contact of a batch to link, in the sorted order when there is one.
Contact* batchAt(Contact* const* contacts, const Arrival* order, int i) {
    return contacts[order != nullptr ? order[i].position : i];
}

// How far ahead of the contact being linked the memory of the ones to come
// is asked for, in three steps: the batch's entry, then the record it names,
// then the last name the record names, each fetched before the next needs it.
constexpr int kEntryAhead = 24;
constexpr int kRecordAhead = 16;
constexpr int kNameAhead = 8;

// Links a batch in its sorted order. The first contact of each last name goes
// in front of the list's contacts of that name; each further one of the same
// name right after the one linked before it, which keeps the batch's order.
// A contact that the index has no room for is released and the rest go on:
// its blocks may be what the next one's entry needs. False when one was
// released. A sorted batch read in another order is linked all over memory:
// what the links ahead will reach is asked for before, so that those fetches
// overlap instead of each waiting for the link before it. (The prefetches
// stay in this loop: a function holding only prefetches has no effect the
// compiler must keep, and its call is dropped.)
bool linkBatch(Contact* const* contacts, const Arrival* order, int count) {
    bool whole = true;
    Contact* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        if (order != nullptr && i + kEntryAhead < count) {
            __builtin_prefetch(&contacts[order[i + kEntryAhead].position]);
            __builtin_prefetch(contacts[order[i + kRecordAhead].position], 1);
            heapPrefetchListedMark(contacts[order[i + kRecordAhead].position]);
            __builtin_prefetch(contacts[order[i + kNameAhead].position]->last);
        }
        Contact* contact = batchAt(contacts, order, i);
        bool follows = previous != nullptr && sameLast(previous, contact);
        if (!link(contact, follows ? previous->next : successorFor(contact->last))) {
            freeContact(contact);
            whole = false;
            continue;
        }
        previous = contact;
    }
    return whole;
}

// Links a batch without the memory a sort needs, to the same order: from its
// last contact to its first, each in front of the contacts of its last name,
// so that those of one name end in the batch's order, in front of the
// list's. Each link looks its name up in the index, which is slower than
// linking a sorted batch, but needs nothing beyond the index's own entries.
// False when a contact was released for want of room in the index.
bool linkBackwards(Contact* const* contacts, int count) {
    bool whole = true;
    for (int i = count - 1; i >= 0; --i) {
        if (!link(contacts[i], successorFor(contacts[i]->last))) {
            freeContact(contacts[i]);
            whole = false;
        }
    }
    return whole;
}

}  // namespace

// The batch goes in last-name order; the contacts of one last name keep the
// batch's order and go, as a group, in front of the list's contacts of that
// name. 1 when all were added; 0 after "Error allocating memory\n" when the
// list's index could not take some: those are released, and every other one
// is added in the same order.
int addContacts(Contact** contacts, int count) {
    // Linking in last-name order keeps a large batch's links near each other
    // in memory, and a batch read from a saved file, already in that order,
    // needs no sort: each of its links goes to the list's end when the list
    // was empty. Without room for the sort the batch is linked backwards,
    // which needs none, as after a load that used up the memory.
    bool whole = true;
    if (inLastNameOrder(contacts, count)) {
        whole = linkBatch(contacts, nullptr, count);
    } else if (Arrival* order = sortedArrivals(contacts, count)) {
        whole = linkBatch(contacts, order, count);
        heapRelease(order);
    } else {
        whole = linkBackwards(contacts, count);
    }
    if (!whole) {
        std::printf("Error allocating memory\n");
    }
    return whole ? 1 : 0;
}
