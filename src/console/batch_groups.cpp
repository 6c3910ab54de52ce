// SPDX-License-Identifier: GPL-3.0-or-later
// A batch grouped by last name: its contacts gathered by name through a hash
// table, the names sorted, and the batch written over in their order.
#include "console/batch_groups.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/contact_list_internal.h"
#include "format/heap.h"

namespace {

using contactlist::keyOf;
using contactlist::kLastPrefixByte;
using contactlist::kPrefixBytes;

// ---- Grouping a batch by last name ----
//
// A batch in another order is put in order by its last names, not contact by
// contact: the contacts of one name are gathered into a group, in the
// batch's order, and only the groups are sorted. A large file holds far fewer
// names than contacts (a generated million has about a tenth as many), so
// the sort is that much smaller, and a group costs about 40 bytes per name
// where sorting the contacts themselves took 32 per contact. A group's
// contacts are chained through their own `next` links, unused until the
// contacts are linked into the list, so that no memory is needed for each
// contact. For the 1M shuffled file the table is 4 MB, of which only the
// groups' lengths, 0.4 MB, are kept while the batch is linked, where the
// sort's entries were 32 MB: its load's peak of memory fell from 1.40 to 1.24
// times the file's size, that of the same list saved in order.

// A last name as the groups compare it: its first sixteen bytes packed in two
// words as keyOf packs eight, so that only a longer name is ever compared as
// text, and its hash.
struct NameKey {
    std::uint64_t prefix;  // the first eight bytes
    std::uint64_t second;  // the eight after those; 0 when the name ends within the prefix
    std::uint32_t hash;
};

constexpr int kKeyBytes = 2 * kPrefixBytes;

// One last name of a batch and its contacts, held in its slot of the table;
// a free slot's `newest` is null.
struct NameGroup {
    std::uint64_t prefix;  // as in its NameKey
    std::uint64_t second;  // as in its NameKey
    Contact* newest;       // its last contact in batch order; each one's `next` the one before
    int count;             // its contacts
    std::uint32_t hash;    // the name's hash, kept for when the table grows
};

// The groups of a batch in a hash table, open addressed with linear probing,
// each group held in its slot. A contact's lookup then reaches one place of
// the table, where slots naming groups kept apart took two fetches from far
// apart, and a probe past a slot of another name reads on in the same or the
// next line instead of fetching that name's group. (For the 1M shuffled file
// the grouping took a tenth less time, as little per contact as for the 500k
// file, whose smaller table stays in the processor's caches either way.) The
// table is kept at most four fifths full: the 1M shuffled file's 100k names
// then fit 128k slots, 4 MB, where slots and groups apart took 5 MB.
struct NameTable {
    NameGroup* groups;   // heap array of mask + 1 slots
    int count;           // groups made
    std::uint32_t mask;  // the number of slots less one, a power of two less one
};

constexpr int kFirstSlots = 1024;              // slots a small batch's table starts with, at most
constexpr int kContactsPerFirstSlot = 8;       // a large batch's table starts with a slot for each
constexpr std::uint32_t kMaxSlots = 1U << 30;  // so that slots and bytes stay countable
constexpr int kFullNumerator = 4;              // the table grows past 4/5 full
constexpr int kFullDenominator = 5;

// Whether a table of `slots` slots holding `groups` groups must grow before another comes.
bool tooFull(int groups, std::uint32_t slots) {
    return static_cast<std::uint64_t>(groups + 1) * kFullDenominator >
           static_cast<std::uint64_t>(slots) * kFullNumerator;
}

// Mixes one word of a name into its hash: a multiply, its high bits folded back.
std::uint64_t mixedIn(std::uint64_t hash, std::uint64_t word) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15U;
    constexpr int kFoldBits = 29;
    hash = (hash ^ word) * kMultiplier;
    return hash ^ (hash >> kFoldBits);
}

// The key of a last name, its hash made of every byte of it, eight at a time.
NameKey nameKeyOf(const char* last) {
    constexpr int kHashBits = 32;
    NameKey key{keyOf(last).prefix, 0, 0};
    std::uint64_t hash = mixedIn(0, key.prefix);
    if ((key.prefix & kLastPrefixByte) != 0) {
        key.second = keyOf(last + kPrefixBytes).prefix;
        std::uint64_t word = key.second;
        for (const char* rest = last + kKeyBytes;; rest += kPrefixBytes) {
            hash = mixedIn(hash, word);
            if ((word & kLastPrefixByte) == 0) {
                break;  // the name ends within this word
            }
            word = keyOf(rest).prefix;
        }
    }
    // A slot is the low bits of the hash's upper half. After the last
    // multiply those depend only on that word's low bytes: for a name of up
    // to eight bytes, on its last three or four letters, which many names
    // share (made of the same endings, the 1M file's names took 3.4 probes
    // a lookup in a table a third full, where 1.2 is what such a table
    // takes). One more mix of the upper half into the lower brings every
    // byte of the name into those bits.
    hash = mixedIn(hash, hash >> kHashBits);
    key.hash = static_cast<std::uint32_t>(hash >> kHashBits);
    return key;
}

// Whether `group` is the group of `last`, whose key is `key`.
bool isGroupOf(const NameGroup& group, const NameKey& key, const char* last) {
    if (group.prefix != key.prefix || group.second != key.second) {
        return false;
    }
    return (key.second & kLastPrefixByte) == 0 ||
           std::strcmp(group.newest->last + kKeyBytes, last + kKeyBytes) == 0;
}

// Whether the name of group `a` comes before that of `b`, as strcmp orders them.
bool groupLess(const NameGroup& a, const NameGroup& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    if (a.second != b.second) {
        return a.second < b.second;
    }
    return (a.second & kLastPrefixByte) != 0 &&
           std::strcmp(a.newest->last + kKeyBytes, b.newest->last + kKeyBytes) < 0;
}

// Gives the table `slots` slots, the groups it holds entered again; false,
// the table as it was, when there is no memory.
bool growTable(NameTable* table, std::uint32_t slots) {
    auto* groups = static_cast<NameGroup*>(heapAllocate(sizeof(NameGroup) * slots));
    if (groups == nullptr) {
        return false;
    }
    std::fill(groups, groups + slots, NameGroup{0, 0, nullptr, 0, 0});
    std::uint32_t mask = slots - 1;
    if (table->groups != nullptr) {
        for (std::uint32_t old = 0; old <= table->mask; ++old) {
            const NameGroup& group = table->groups[old];
            if (group.newest == nullptr) {
                continue;
            }
            std::uint32_t slot = group.hash & mask;
            while (groups[slot].newest != nullptr) {
                slot = (slot + 1) & mask;
            }
            groups[slot] = group;
        }
    }
    heapRelease(table->groups);
    table->groups = groups;
    table->mask = mask;
    return true;
}

// Adds `contact`, whose last name's key is `key`, to the group of that name,
// which is made when the name is new; false when the table cannot grow for it.
bool addToGroup(NameTable* table, Contact* contact, const NameKey& key) {
    std::uint32_t slot = key.hash & table->mask;
    for (; table->groups[slot].newest != nullptr; slot = (slot + 1) & table->mask) {
        NameGroup& group = table->groups[slot];
        if (isGroupOf(group, key, contact->last)) {
            contact->next = group.newest;
            group.newest = contact;
            ++group.count;
            return true;
        }
    }
    if (tooFull(table->count, table->mask + 1)) {
        if (table->mask + 1 >= kMaxSlots || !growTable(table, 2 * (table->mask + 1))) {
            return false;
        }
        slot = key.hash & table->mask;
        while (table->groups[slot].newest != nullptr) {
            slot = (slot + 1) & table->mask;
        }
    }
    contact->next = nullptr;
    table->groups[slot] = NameGroup{key.prefix, key.second, contact, 1, key.hash};
    ++table->count;
    return true;
}

void releaseTable(NameTable* table) {
    heapRelease(table->groups);
    *table = NameTable{nullptr, 0, 0};
}

// The memory that the grouping of the contacts ahead will reach is asked for
// early, each step of it before the next step needs it: a contact's record
// kGroupingRecordAhead contacts ahead, then its last name; the key of the
// contact kKeysAhead ahead is made, and the slot it names in the table asked
// for, with the line after it, where a probe goes on. The batch's records
// lie a few hundred bytes apart, with their texts between, and a large table
// lies beyond the processor's nearest caches: each would otherwise be
// waited for, one after another. (In paired runs on the 1M shuffled file,
// the table's fetches took about a tenth off the load, and the records' and
// names' as much again.)
constexpr int kKeysAhead = 16;  // a power of two: the keys ahead wrap round an array
constexpr int kGroupingRecordAhead = 2 * kKeysAhead;
constexpr int kGroupingNameAhead = kKeysAhead + kKeysAhead / 2;

// Makes in `*later` the key of `contact`, kKeysAhead contacts ahead, and asks
// for the table's slot it names.
void lookAhead(const NameTable& table, const Contact* contact, NameKey* later) {
    *later = nameKeyOf(contact->last);
    const NameGroup* slot = &table.groups[later->hash & table.mask];
    __builtin_prefetch(slot);
    __builtin_prefetch(slot + 1);
}

// Moves the table's groups to its first slots, in slot order.
void gatherGroups(NameTable* table) {
    int gathered = 0;
    for (std::uint32_t slot = 0; slot <= table->mask; ++slot) {
        if (table->groups[slot].newest != nullptr) {
            table->groups[gathered++] = table->groups[slot];
        }
    }
}

// The slots of a batch's first table, a power of two: room for every name of
// a small batch, and for a large one a slot for every kContactsPerFirstSlot
// contacts. A file holding a name for every ten contacts or fewer, as the
// generated ones do, is then grouped without the table ever growing: each
// growth wrote a table twice the size and entered every group in it again,
// 7 ms of the 1M shuffled file's load in all (where its grouping took 60).
// A batch of fewer names holds its table's free slots, under 8 bytes a
// contact, only until its groups are sorted; one of more names grows its
// table as it would have.
std::uint32_t firstSlots(int count) {
    std::uint32_t slots = 2;
    while ((static_cast<int>(slots) < kFirstSlots && tooFull(count - 1, slots)) ||
           static_cast<int>(slots) < count / kContactsPerFirstSlot) {
        slots *= 2;
    }
    return slots;
}

// Gathers a batch's contacts into the groups of their last names, in batch
// order, and sorts the groups by name. False, the table released, when there
// is no memory for it: the contacts' `next` links then mean nothing.
bool groupBatch(Contact* const* contacts, int count, NameTable* table) {
    *table = NameTable{nullptr, 0, 0};
    if (!growTable(table, firstSlots(count))) {
        return false;
    }
    NameKey ahead[kKeysAhead];  // the keys of contacts i to i + kKeysAhead - 1, round the array
    for (int i = 0; i < kKeysAhead && i < count; ++i) {
        ahead[i] = nameKeyOf(contacts[i]->last);
    }
    for (int i = 0; i < count; ++i) {
        NameKey key = ahead[i % kKeysAhead];
        if (i + kGroupingRecordAhead < count) {
            __builtin_prefetch(contacts[i + kGroupingRecordAhead]);
            __builtin_prefetch(contacts[i + kGroupingNameAhead]->last);
        }
        if (i + kKeysAhead < count) {
            lookAhead(*table, contacts[i + kKeysAhead], &ahead[i % kKeysAhead]);
        }
        if (!addToGroup(table, contacts[i], key)) {
            releaseTable(table);
            return false;
        }
    }
    gatherGroups(table);
    std::sort(table->groups, table->groups + table->count,
              [](const NameGroup& a, const NameGroup& b) { return groupLess(a, b); });
    return true;
}

// ---- Placing the groups ----
//
// Each group's chain leads from contact to contact all over memory, and each
// step would wait for the record it steps to. Walkers follow several groups
// at once, each asking for the record of its next contact and reading it at
// its next turn, so that their fetches overlap. (A single walker made a load
// of the 1M shuffled file half as long again.) While a walker holds a
// contact's record it also links it to the one after it in its group, so
// that the linking reaches only each group's ends: the links within a group
// would otherwise be set in a second pass over every record, as far apart as
// the first (that pass was an eighth of a load of the 1M shuffled file).

constexpr int kWalkers = 16;  // groups followed at once

// A walker: the contact it reached, whose record it asked for, the contact
// of its group after that one, and the batch entry where the contact goes.
// A group is walked from its newest contact back, so its entries are filled
// from its last one down.
struct Walker {
    Contact* contact;  // null: no group left
    Contact* after;    // null: `contact` is its group's newest
    int entry;
};

// Everything the walkers share: the groups in order and the next one to give.
struct Walk {
    const NameTable* table;
    int given;    // groups given to a walker
    int entries;  // the batch entries that the groups given fill
};

// Gives `walker` the next group not walked, its newest contact's record
// asked for.
void giveGroup(Walk* walk, Walker* walker) {
    if (walk->given == walk->table->count) {
        walker->contact = nullptr;
        return;
    }
    const NameGroup& group = walk->table->groups[walk->given++];
    walk->entries += group.count;
    *walker = Walker{group.newest, nullptr, walk->entries - 1};
    __builtin_prefetch(group.newest);
}

// Writes the batch over with its contacts in last-name order, each name's in
// batch order: the groups one after another, each from its chain. Each
// group's contacts are linked among themselves in that order, its ends left
// for the linking.
void placeGroups(const NameTable& table, Contact** contacts) {
    Walk walk{&table, 0, 0};
    Walker walkers[kWalkers];
    for (Walker& walker : walkers) {
        giveGroup(&walk, &walker);
    }
    for (bool walking = true; walking;) {
        walking = false;
        for (Walker& walker : walkers) {
            Contact* contact = walker.contact;
            if (contact == nullptr) {
                continue;
            }
            walking = true;
            contacts[walker.entry--] = contact;
            Contact* before = contact->next;  // the one before it in its group
            contact->next = walker.after;
            if (walker.after != nullptr) {
                walker.after->previous = contact;
            }
            walker.after = contact;
            walker.contact = before;
            if (before == nullptr) {
                giveGroup(&walk, &walker);
            } else {
                __builtin_prefetch(before);
            }
        }
    }
}

}  // namespace

// The groups' lengths are all the linking needs of them: they are taken
// into a block of their own before the contacts are placed, so that the
// table can be released before the linking.
bool groupByLastName(Contact** contacts, int count, int** lengths, int* groupCount) {
    NameTable table{};
    if (!groupBatch(contacts, count, &table)) {
        return false;
    }
    auto* kept =
        static_cast<int*>(heapAllocate(sizeof(int) * static_cast<std::size_t>(table.count)));
    if (kept == nullptr) {
        releaseTable(&table);
        return false;
    }
    placeGroups(table, contacts);
    for (int i = 0; i < table.count; ++i) {
        kept[i] = table.groups[i].count;
    }
    *lengths = kept;
    *groupCount = table.count;
    releaseTable(&table);
    return true;
}
