// SPDX-License-Identifier: GPL-3.0-or-later
// The walk over the ordered list in list order, with scouts that fetch the
// contacts ahead of it when the list lies scattered in memory.
#include <cstddef>
#include <cstdint>

#include "console/contact_list.h"
#include "console/contact_list_internal.h"

namespace {

using contactlist::GroupIndex;

// A walk over a list loaded in another order jumps all over memory, and each
// step would wait for the contact it steps to. Scouts run ahead of the walk,
// each along one group of the index (from its first contact to the next
// group's), and ask for the memory of the contacts they pass: the contacts of
// several groups are fetched at once, and the walk finds them at hand. A list
// that lies in memory in its own order, as one loaded from a saved file does,
// is read straight through, which the processor foresees by itself: there
// the scouts would only cost time, and the walk goes without them.
//
// The scouts step together, each once every kScoutCount contacts of the walk,
// rather than one at each contact. Each record a scout asks for lies on a page
// of its own, whose address the processor must look up before it can fetch
// the record, and that look-up holds up the walk; asked for together, the
// look-ups of all the scouts overlap, and the walk waits once for all of them.
// Over a million contacts loaded shuffled, that made the listing take 0.72 of
// its time and the save 0.85 (medians of seven pairs of runs).
constexpr int kScoutCount = 8;   // groups followed ahead at once
constexpr int kScoutLead = 512;  // scout steps taken before the walk starts
constexpr int kScoutLeadRounds = kScoutLead / kScoutCount;  // of all the scouts at once
constexpr int kSampledSteps = 64;   // steps from the first contact that tell how the list lies
constexpr int kScatteredSteps = 8;  // of those, steps elsewhere in memory that call for scouts

// The bytes between a contact's last name and its record that are asked for
// at once: the loader makes a contact's texts, attributes and record one after
// another, so that they are all found there.
constexpr std::ptrdiff_t kContactSpan = 512;
constexpr std::ptrdiff_t kCacheLine = 64;

// Asks for a contact's record: both of its cache lines. A record is 56
// bytes on an 8-byte boundary, so it lies in two lines unless it starts in
// a line's first 16 bytes, and the fields the walk and the scouts read reach
// to `next`, 40 bytes in, which lies in the second line for five records in
// eight. With the first line alone asked for, the walk waited for those at
// its first look at the record: with both, listing a million contacts
// loaded shuffled took 0.85 to 0.90 of its time (three processes, each the
// median of nine listings each way, alternating). Always inlined, as
// prefetchTexts.
[[gnu::always_inline]] inline void prefetchRecord(const Contact* contact) {
    __builtin_prefetch(contact);
    __builtin_prefetch(&contact->next);
}

// Asks for the memory of a contact whose record is at hand: the stretch from
// its last name to its record when they lie that close, else its texts and
// its attribute array one by one. It is always inlined: a function that only
// prefetches has no effect the compiler must keep, and a call left standing
// would be dropped.
[[gnu::always_inline]] inline void prefetchTexts(const Contact* contact) {
    auto start = reinterpret_cast<std::uintptr_t>(contact->last);
    auto end = reinterpret_cast<std::uintptr_t>(contact);
    if (start < end && end - start <= static_cast<std::uintptr_t>(kContactSpan)) {
        for (const char* line = contact->last; line < reinterpret_cast<const char*>(contact);
             line += kCacheLine) {
            __builtin_prefetch(line);
        }
        return;
    }
    __builtin_prefetch(contact->last);
    __builtin_prefetch(contact->first);
    __builtin_prefetch(contact->phone);
    __builtin_prefetch(contact->list);
}

// Whether `b` lies a little after `a` in memory, as the next contact does in
// a list loaded from a file in the list's order.
bool nearAfter(const Contact* a, const Contact* b) {
    auto from = reinterpret_cast<std::uintptr_t>(a);
    auto to = reinterpret_cast<std::uintptr_t>(b);
    return to > from && to - from <= static_cast<std::uintptr_t>(kContactSpan);
}

// Whether the list's first steps jump around memory often enough to send out
// scouts. Links set by hand may not be the ones the index describes: the
// walk then follows the links alone.
bool worthScouting() {
    if (contactlist::linksSetByHand()) {
        return false;
    }
    int scattered = 0;
    const Contact* contact = editHead(nullptr, kHeadGet);
    for (int i = 0; i < kSampledSteps && contact != nullptr && contact->next != nullptr; ++i) {
        scattered += nearAfter(contact, contact->next) ? 0 : 1;
        contact = contact->next;
    }
    return scattered >= kScatteredSteps;
}

// The scouts of one walk. A scout's contact is the one whose record it asked
// for at its last turn; at its next turn, kScoutCount contacts of the walk
// later, the record has come and the scout reads it without waiting.
struct Scouts {
    const GroupIndex* index;                // the list's index, which the scouts follow
    GroupIndex::const_iterator untaken;     // the first group no scout has taken
    const Contact* at[kScoutCount] = {};    // each scout's contact; null: none left
    const Contact* ends[kScoutCount] = {};  // where each scout's group ends
};

// Gives the scout `k` the next group not taken, its record asked for.
void takeGroup(Scouts& scouts, int k) {
    if (scouts.untaken == scouts.index->end()) {
        scouts.at[k] = nullptr;
        return;
    }
    const Contact* first = scouts.untaken->first;
    ++scouts.untaken;
    scouts.ends[k] = scouts.untaken == scouts.index->end() ? nullptr : scouts.untaken->first;
    scouts.at[k] = first;
    prefetchRecord(first);
}

// One step of the scout `k`: its contact's texts are asked for, then the
// record of the next contact of its group, or of the first of a new group.
void stepScout(Scouts& scouts, int k) {
    const Contact* contact = scouts.at[k];
    if (contact == nullptr) {
        return;
    }
    prefetchTexts(contact);
    const Contact* following = contact->next;
    if (following == nullptr || following == scouts.ends[k]) {
        takeGroup(scouts, k);
        return;
    }
    scouts.at[k] = following;
    prefetchRecord(following);
}

// One step of every scout, one after another.
void stepScouts(Scouts& scouts) {
    for (int k = 0; k < kScoutCount; ++k) {
        stepScout(scouts, k);
    }
}

}  // namespace

void visitContacts(void (*visit)(const Contact* contact)) {
    bool scouting = worthScouting();
    Scouts scouts;
    scouts.index = &contactlist::groupIndex();
    scouts.untaken = scouts.index->begin();
    if (scouting) {
        for (int k = 0; k < kScoutCount; ++k) {
            takeGroup(scouts, k);
        }
        for (int i = 0; i < kScoutLeadRounds; ++i) {
            stepScouts(scouts);
        }
    }
    int untilScouts = 0;  // contacts the walk visits before the scouts' next round
    for (const Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next) {
        if (scouting && --untilScouts <= 0) {
            untilScouts = kScoutCount;
            stepScouts(scouts);
        }
        visit(contact);
    }
}
