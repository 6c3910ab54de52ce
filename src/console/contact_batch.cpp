// SPDX-License-Identifier: GPL-3.0-or-later
// The batch add of the ordered list: a loaded file's contacts put in last-name
// order, by groups of equal last names, and linked by runs of one name.
#include <cstdio>
#include <cstring>

#include "console/batch_groups.h"
#include "console/contact_list.h"
#include "console/contact_list_internal.h"
#include "format/heap.h"

namespace {

using contactlist::link;
using contactlist::linkRun;
using contactlist::markBatch;
using contactlist::sameLast;
using contactlist::successorFor;

// ---- Linking ----

// Links a run of contacts of one last name, linked among themselves, in
// front of the list's contacts of that name; when the index has no room for
// its name, its first contact is released and the rest go on, its blocks
// being perhaps what the entry needs. `marked`: as linkRun's. False when
// one was released.
bool linkRunOrRelease(Contact* const* run, int count, bool marked) {
    bool whole = true;
    for (; count > 0 && !linkRun(run, count, successorFor(run[0]->last), marked); ++run, --count) {
        freeContact(run[0]);
        whole = false;
    }
    return whole;
}

// Whether the batch is in last-name order.
bool inLastNameOrder(Contact* const* contacts, int count) {
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(contacts[i - 1]->last, contacts[i]->last) > 0) {
            return false;
        }
    }
    return true;
}

// Links a batch in last-name order, each run of one last name linked among
// itself first and then as a whole, in front of the list's contacts of that
// name. False when a contact was released for want of room in the index.
bool linkInOrder(Contact* const* contacts, int count) {
    bool whole = true;
    for (int begin = 0; begin < count;) {
        int end = begin + 1;
        for (; end < count && sameLast(contacts[end - 1], contacts[end]); ++end) {
            contacts[end - 1]->next = contacts[end];
            contacts[end]->previous = contacts[end - 1];
        }
        whole = linkRunOrRelease(contacts + begin, end - begin, false) && whole;
        begin = end;
    }
    return whole;
}

// A group `ahead` groups on from the one being linked, and its first entry.
struct GroupAhead {
    int group;
    int entry;
};

// Moves `ahead` to the next group.
void stepAhead(GroupAhead* ahead, const int* lengths) {
    ahead->entry += lengths[ahead->group++];
}

// How far ahead of the group being linked the memory it will reach is asked
// for, in two steps: the records of a group's ends and its contacts' marks,
// then the last name that the first one's record names.
constexpr int kGroupRecordsAhead = 8;
constexpr int kGroupNameAhead = 4;

// Links a batch placed by groups, the group of each of `groupCount` lengths
// in turn. Its groups' ends lie all over memory: what the links a few groups
// on will reach is asked for before, so that those fetches overlap instead
// of each waiting for the link before it. (The prefetches stay in this loop:
// a function holding only prefetches has no effect the compiler must keep,
// and its call is dropped.) `marked`: every contact carries its mark of a
// listed contact already, and the marks are neither asked for nor set
// again. False when a contact was released.
bool linkGroups(Contact* const* contacts, const int* lengths, int groupCount, bool marked) {
    bool whole = true;
    GroupAhead records{0, 0};
    GroupAhead names{0, 0};
    int entry = 0;
    for (int group = 0; group < groupCount; ++group) {
        for (; records.group < groupCount && records.group <= group + kGroupRecordsAhead;
             stepAhead(&records, lengths)) {
            int end = records.entry + lengths[records.group];
            __builtin_prefetch(contacts[records.entry], 1);
            __builtin_prefetch(contacts[end - 1], 1);
            for (int i = records.entry; i < end && !marked; ++i) {
                heapPrefetchListedMark(contacts[i]);
            }
        }
        for (; names.group < groupCount && names.group <= group + kGroupNameAhead;
             stepAhead(&names, lengths)) {
            __builtin_prefetch(contacts[names.entry]->last);
        }
        whole = linkRunOrRelease(contacts + entry, lengths[group], marked) && whole;
        entry += lengths[group];
    }
    return whole;
}

// Links a batch without the memory its groups need, to the same order: from
// its last contact to its first, each in front of the contacts of its last
// name, so that those of one name end in the batch's order, in front of the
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

// Links a batch out of last-name order in that order, grouped by last
// name, or backwards without the memory for its groups. Its contacts are
// marked as listed first, while the batch is still in its own order, the
// order they lie in memory: their marks are then set one word of the heap's
// map after another, where in list order each was a word far from the last
// (for the 1M shuffled file a map of 3 MB, beyond the processor's nearer
// caches, missed about once a contact). False when a contact was released.
bool linkOutOfOrder(Contact** contacts, int count) {
    bool marked = markBatch(contacts, count);
    int* lengths = nullptr;
    int groupCount = 0;
    if (!groupByLastName(contacts, count, &lengths, &groupCount)) {
        return linkBackwards(contacts, count);
    }
    bool whole = linkGroups(contacts, lengths, groupCount, marked);
    heapRelease(lengths);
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
    // is linked as it is: each of its links goes to the list's end when the
    // list was empty. Another batch is written over in that order first.
    // Without room for its groups it is linked backwards, which needs none,
    // as after a load that used up the memory.
    bool whole = inLastNameOrder(contacts, count) ? linkInOrder(contacts, count)
                                                  : linkOutOfOrder(contacts, count);
    if (!whole) {
        std::printf("Error allocating memory\n");
    }
    return whole ? 1 : 0;
}
