// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered contact list: its state, the one link and unlink that change it,
// its index of last names, editHead, the add, the removal and the release.
#include "console/contact_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/console_input.h"
#include "console/contact_list_internal.h"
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
// Contacts in the list that carry the heap's mark of a listed contact, which
// releaseContacts may then reach in memory order. Writers: link, unlink,
// releaseContacts.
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
// index cannot grow for a new last name. Only the run's ends are linked
// here, its own links being the caller's, and the index is brought up to
// date once for the run: a batch's contacts that follow one of the same name
// are neither compared nor reached again.
bool contactlist::linkRun(Contact* const* run, int count, Contact* successor, bool runMarked) {
    Contact* first = run[0];
    Contact* last = run[count - 1];
    Contact* predecessor = successor != nullptr ? successor->previous : tail;
    if (!joinGroup(first, predecessor, successor)) {
        return false;
    }
    first->previous = predecessor;
    last->next = successor;
    forwardLink(predecessor) = first;
    backwardLink(successor) = last;
    size += count;
    if (runMarked) {
        marked += count;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        marked += heapMarkListed(run[i]) ? 1 : 0;
    }
    return true;
}

bool contactlist::link(Contact* contact, Contact* successor) {
    return linkRun(&contact, 1, successor, false);
}

bool contactlist::markBatch(Contact* const* contacts, int count) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        all = heapMarkListed(contacts[i]) && all;
    }
    return all;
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

}  // namespace

bool addContact(Contact* contact) {
    if (!insertContact(contact)) {
        std::printf("Error allocating memory\n");
        freeContact(contact);
        return false;
    }
    return true;
}

namespace {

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
    bool named = false;
    Contact* match = findTypedContact(&named);
    if (!named) {
        return 0;
    }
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

Contact* findTypedContact(bool* named) {
    char* name = readstring(kNameLineSize, kDigitsRefused);
    *named = name != nullptr;
    if (name == nullptr) {
        return nullptr;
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

const contactlist::GroupIndex& contactlist::groupIndex() {
    return groups;
}

bool contactlist::linksSetByHand() {
    return linkedByHand;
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
