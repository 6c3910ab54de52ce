// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered contact list: its state, the one link and unlink that change it,
// its index of last names, and the commands and batch add built on them.
#include "console/contact_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list_internal.h"
#include "console/program_end.h"
#include "console/terminal_input.h"
#include "format/heap.h"

namespace {

using contactlist::GroupIndex;

// The list's state. link and unlink change the first four together, so that
// they always agree; releaseContacts empties them at once.

// First contact, null while empty. Writers: link, unlink (through forwardLink), releaseContacts.
Contact* head = nullptr;
// Last contact, null while empty. Writers: link, unlink (through backwardLink), releaseContacts.
Contact* tail = nullptr;
// Number of contacts in the list. Writers: link, unlink, releaseContacts.
int size = 0;
// One entry per distinct last name, naming its first contact in the list.
// Writers: link (through joinGroup), unlink (through leaveGroup), releaseContacts.
GroupIndex groups;
// Contacts in the list that carry the heap's mark, which releaseContacts may
// then reach in memory order. Writers: link, unlink, releaseContacts.
int marked = 0;
// A contact's `next` was set by hand (editHead's code 2): the links may no
// longer be the ones link made, and only following them tells which contacts
// the list holds. Writers: linkSecond, releaseContacts.
bool linkedByHand = false;

using contactlist::Group;
using contactlist::keyOf;

using contactlist::sameLast;

// The link that points at the contact after `predecessor`: its `next`, or
// `head` when there is no predecessor.
Contact*& forwardLink(Contact* predecessor) {
    return predecessor != nullptr ? predecessor->next : head;
}

// The link that points at the contact before `successor`: its `previous`, or
// `tail` when there is no successor.
Contact*& backwardLink(Contact* successor) {
    return successor != nullptr ? successor->previous : tail;
}

// Makes `contact` the first of the group `group`.
void setFirst(const Group& group, Contact* contact) {
    group.key.text = contact->last;
    group.first = contact;
}

// The index entry of the group that `contact` is the first of, or the end.
GroupIndex::iterator entryOf(const Contact* contact) {
    auto group = groups.begin();
    // Taking contacts from the front, as removing the first one does, needs
    // no search.
    if (group == groups.end() || group->first != contact) {
        group = groups.find(keyOf(contact->last));
    }
    return group != groups.end() && group->first == contact ? group : groups.end();
}

// Enters the contact's last name in the index, naming the contact. A name
// greater than every other one, as each new name of a list read from a saved
// file is, costs O(1) with the hint. False when the index cannot grow.
bool addGroup(Contact* contact) {
    try {
        groups.emplace_hint(groups.end(), Group{keyOf(contact->last), contact});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Brings the index up to date for `contact` about to be linked between
// `predecessor` and `successor`; false when the index cannot grow.
bool joinGroup(Contact* contact, const Contact* predecessor, Contact* successor) {
    if (predecessor != nullptr && sameLast(predecessor, contact)) {
        return true;  // inside its group, or at its end: the group's first stays
    }
    if (successor != nullptr && sameLast(successor, contact)) {
        auto group = entryOf(successor);
        if (group != groups.end()) {
            setFirst(*group, contact);  // the new first of its group
            return true;
        }
    }
    return addGroup(contact);
}

// Brings the index up to date for `contact` about to be unlinked: its group
// then starts at its successor, or disappears with it.
void leaveGroup(const Contact* contact) {
    if (contact->previous != nullptr && sameLast(contact->previous, contact)) {
        return;  // not the first of its group
    }
    auto group = entryOf(contact);
    if (group == groups.end()) {
        return;
    }
    if (contact->next != nullptr && sameLast(contact->next, contact)) {
        setFirst(*group, contact->next);
    } else {
        groups.erase(group);
    }
}

}  // namespace

// The first and last contact, the count and the index change with the links.
// The caller keeps the list in last-name order; nothing changes when the
// index cannot grow for a new last name.
bool contactlist::link(Contact* contact, Contact* successor) {
    Contact* predecessor = successor != nullptr ? successor->previous : tail;
    if (!joinGroup(contact, predecessor, successor)) {
        return false;
    }
    contact->previous = predecessor;
    contact->next = successor;
    forwardLink(predecessor) = contact;
    backwardLink(successor) = contact;
    ++size;
    marked += heapMarkListed(contact) ? 1 : 0;
    return true;
}

void contactlist::unlink(Contact* contact) {
    leaveGroup(contact);
    forwardLink(contact->previous) = contact->next;
    backwardLink(contact->next) = contact->previous;
    contact->previous = nullptr;
    contact->next = nullptr;
    --size;
    marked -= heapUnmarkListed(contact) ? 1 : 0;
}

// The first contact of that last name, or else of the next greater one.
Contact* contactlist::successorFor(const char* last) {
    if (tail == nullptr || std::strcmp(last, tail->last) > 0) {
        return nullptr;  // after every name in the list, found without a search
    }
    auto group = groups.lower_bound(keyOf(last));
    return group == groups.end() ? nullptr : group->first;
}

namespace {

using contactlist::link;
using contactlist::successorFor;
using contactlist::unlink;

// Takes a contact out of the list and releases it.
void dropContact(Contact* contact) {
    unlink(contact);
    freeContact(contact);
}

// Places a contact in front of every contact with the same last name, or
// where its name belongs among the others; false when the index cannot grow.
bool insertContact(Contact* newcontact) {
    return link(newcontact, successorFor(newcontact->last));
}

// Adds `contact`, or the one the entry dialogue builds when it is null, and
// takes it over; false when none was added, its message printed.
bool addContact(Contact* contact) {
    if (contact == nullptr) {
        contact = newContact();
    }
    if (contact == nullptr) {
        return false;  // the dialogue has said why
    }
    if (!insertContact(contact)) {
        std::printf("Error allocating memory\n");
        freeContact(contact);
        return false;
    }
    return true;
}

// editHead's codes, each true when its precondition held and it did its work.

// `ptr` becomes the only contact. Contacts that were in the list stay the
// caller's, who was to call this on an empty list only.
bool makeOnly(Contact* ptr) {
    if (ptr == nullptr) {
        return false;
    }
    while (head != nullptr) {
        unlink(head);
    }
    return link(ptr, nullptr);
}

// `ptr` goes in front of the first contact.
bool pushFront(Contact* ptr) {
    if (ptr == nullptr || head == nullptr) {
        return false;
    }
    return link(ptr, head);
}

// The first contact's `next` becomes `ptr`, and nothing else changes: half of
// a link, for a caller that makes the rest of it itself. The list's own adds
// use link instead.
bool linkSecond(Contact* ptr) {
    if (head == nullptr) {
        return false;
    }
    head->next = ptr;
    linkedByHand = true;
    return true;
}

// The first contact is unlinked and released; `ptr` must be null.
bool removeFirst(const Contact* ptr) {
    if (ptr != nullptr || head == nullptr) {
        return false;
    }
    dropContact(head);
    return true;
}

}  // namespace

void Contacts(int flag, Contact* temp) {
    switch (flag) {
        case kAddContact:
            addContact(temp);
            break;
        case kRemoveContact:
            removeContact();
            break;
        case kSearchContacts:
            searchContacts();
            break;
        case kDisplayContacts:
            displayContacts();
            break;
        default:
            break;
    }
}

Contact* editHead(Contact* ptr, int x) {
    // A code whose precondition does not hold (a null contact to link, or an
    // empty list to change) does nothing, like a code not listed.
    switch (x) {
        case kHeadMakeOnly:
            makeOnly(ptr);
            return nullptr;
        case kHeadPushFront:
            pushFront(ptr);
            return nullptr;
        case kHeadLinkSecond:
            linkSecond(ptr);
            return nullptr;
        case kHeadRemoveFirst:
            removeFirst(ptr);
            return nullptr;
        case kHeadGet:
            return head;
        default:
            return nullptr;
    }
}

int removeContact() {
    printPrompt(kPromptFindName, "Enter the last name of the Contact you wish to remove:");
    Contact* match = findTypedContact();
    if (head == nullptr) {
        std::printf("The list is empty.\n");
        return 0;
    }
    if (match == nullptr) {
        std::printf("Contact not found.\n");
        return 0;
    }
    dropContact(match);
    std::printf("Contact removed.\n");
    return 1;
}

Contact* findTypedContact() {
    char* name = readstring(kNameLineSize, kDigitsRefused);
    if (name == nullptr) {
        endOfInput();
    }
    Contact* match = findContact(name);
    heapRelease(name);
    return match;
}

Contact* findContact(const char* last) {
    auto group = groups.find(keyOf(last));
    return group == groups.end() ? nullptr : group->first;
}

int contactCount() {
    return size;
}

namespace {

void releaseMarked(void* block) {
    freeContact(static_cast<Contact*>(block));
}

}  // namespace

void releaseContacts() {
    groups.clear();
    // When every contact in the list carries the heap's mark and no link was
    // set by hand, the marked blocks are exactly the list's contacts: they
    // are released in the order they lie in memory, which for a list loaded
    // in another order is far quicker than following its links.
    if (marked == size && !linkedByHand) {
        heapVisitListed(releaseMarked);
    } else {
        Contact* contact = head;
        while (contact != nullptr) {
            Contact* following = contact->next;
            freeContact(contact);
            contact = following;
        }
    }
    head = nullptr;
    tail = nullptr;
    size = 0;
    marked = 0;
    linkedByHand = false;
}

namespace {

// A walk over a list loaded in another order jumps all over memory, and each
// step would wait for the contact it steps to. Scouts run ahead of the walk,
// each along one group of the index (from its first contact to the next
// group's), and ask for the memory of the contacts they pass: the contacts of
// several groups are fetched at once, and the walk finds them at hand. A list
// that lies in memory in its own order, as one loaded from a saved file does,
// is read straight through, which the processor foresees by itself: there
// the scouts would only cost time, and the walk goes without them.
constexpr int kScoutCount = 8;      // groups followed ahead at once
constexpr int kScoutLead = 512;     // scout steps taken before the walk starts
constexpr int kSampledSteps = 64;   // steps from the first contact that tell how the list lies
constexpr int kScatteredSteps = 8;  // of those, steps elsewhere in memory that call for scouts

// The bytes between a contact's last name and its record that are asked for
// at once: the loader makes a contact's texts, attributes and record one after
// another, so that they are all found there.
constexpr std::ptrdiff_t kContactSpan = 512;
constexpr std::ptrdiff_t kCacheLine = 64;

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
    if (linkedByHand) {
        return false;
    }
    int scattered = 0;
    const Contact* contact = head;
    for (int i = 0; i < kSampledSteps && contact != nullptr && contact->next != nullptr; ++i) {
        scattered += nearAfter(contact, contact->next) ? 0 : 1;
        contact = contact->next;
    }
    return scattered >= kScatteredSteps;
}

// The scouts of one walk. A scout's contact is the one whose record it asked
// for at its last turn; at its next turn, kScoutCount steps later, the record
// has come and the scout reads it without waiting.
struct Scouts {
    GroupIndex::const_iterator untaken;     // the first group no scout has taken
    const Contact* at[kScoutCount] = {};    // each scout's contact; null: none left
    const Contact* ends[kScoutCount] = {};  // where each scout's group ends
    int turn = 0;                           // the scout that steps next
};

// Gives the scout `k` the next group not taken, its record asked for.
void takeGroup(Scouts& scouts, int k) {
    if (scouts.untaken == groups.end()) {
        scouts.at[k] = nullptr;
        return;
    }
    const Contact* first = scouts.untaken->first;
    ++scouts.untaken;
    scouts.ends[k] = scouts.untaken == groups.end() ? nullptr : scouts.untaken->first;
    scouts.at[k] = first;
    __builtin_prefetch(first);
}

// One scout's step: its contact's texts are asked for, then the record of the
// next contact of its group, or of the first of a new group.
void stepScout(Scouts& scouts) {
    int k = scouts.turn;
    scouts.turn = k + 1 == kScoutCount ? 0 : k + 1;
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
    __builtin_prefetch(following);
}

}  // namespace

void visitContacts(void (*visit)(const Contact* contact)) {
    bool scouting = worthScouting();
    Scouts scouts;
    scouts.untaken = groups.begin();
    if (scouting) {
        for (int k = 0; k < kScoutCount; ++k) {
            takeGroup(scouts, k);
        }
        for (int i = 0; i < kScoutLead; ++i) {
            stepScout(scouts);
        }
    }
    for (const Contact* contact = head; contact != nullptr; contact = contact->next) {
        if (scouting) {
            stepScout(scouts);
        }
        visit(contact);
    }
}
