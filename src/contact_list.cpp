// The ordered contact list: its first contact, its count and its private index.
#include "contact_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <set>

#include "console_input.h"
#include "contact_dialogue.h"
#include "heap.h"
#include "program_end.h"
#include "terminal_input.h"

namespace {

// A last name as the index compares it: the text, and its first eight bytes
// packed so that comparing the numbers compares those bytes as strcmp does.
// Most comparisons end on the numbers, without reaching the text.
struct Key {
    std::uint64_t prefix;
    const char* text;
};

constexpr int kPrefixBytes = 8;
constexpr int kByteBits = 8;                      // bits of one packed byte
constexpr std::uint64_t kLastPrefixByte = 0xFFU;  // the prefix's eighth byte

Key keyOf(const char* text) {
    std::uint64_t prefix = 0;
    bool ended = false;
    for (int i = 0; i < kPrefixBytes; ++i) {
        ended = ended || text[i] == '\0';
        prefix = (prefix << kByteBits) | (ended ? 0U : static_cast<unsigned char>(text[i]));
    }
    return Key{prefix, text};
}

// Compares two keys as strcmp compares their texts: negative, 0 or positive.
int keyCompare(const Key& a, const Key& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix ? -1 : 1;
    }
    if ((a.prefix & kLastPrefixByte) == 0) {
        return 0;  // both texts end within the prefix: equal
    }
    return std::strcmp(a.text + kPrefixBytes, b.text + kPrefixBytes);
}

bool keyLess(const Key& a, const Key& b) {
    return keyCompare(a, b) < 0;
}

// One group of contacts that share a last name: its first contact in list
// order, keyed by that contact's last name. Both may change to another
// contact of the same last name, which keeps the entry's place in the index.
struct Group {
    mutable Key key;
    mutable Contact* first;
};

Group groupOf(Contact* contact) {
    return Group{keyOf(contact->last), contact};
}

// Makes `contact` the first of the group `group`.
void setFirst(const Group& group, Contact* contact) {
    group.key.text = contact->last;
    group.first = contact;
}

// Orders groups, and looks them up, by last name as strcmp does.
struct GroupOrder {
    using is_transparent = void;
    bool operator()(const Group& a, const Group& b) const { return keyLess(a.key, b.key); }
    bool operator()(const Group& a, const Key& b) const { return keyLess(a.key, b); }
    bool operator()(const Key& a, const Group& b) const { return keyLess(a, b.key); }
};

using GroupIndex = std::set<Group, GroupOrder, HeapAllocator<Group>>;

// The list's state. Only editHead, and releaseContacts when it empties the
// list, touch `head`; `size` changes with every add, removal and emptying;
// the index and `tail` follow every link and unlink below.
Contact* head = nullptr;  // first contact, null while the list is empty
Contact* tail = nullptr;  // last contact, null while the list is empty
int size = 0;             // number of contacts in the list
GroupIndex groups;        // one entry per distinct last name in the list

bool sameLast(const Contact* a, const Contact* b) {
    return std::strcmp(a->last, b->last) == 0;
}

// Makes sure the index has an entry for the contact's last name before the
// contact is linked; a new entry names the contact itself. False when the
// index cannot grow.
bool reserveGroup(Contact* contact) {
    int order = tail == nullptr ? -1 : std::strcmp(contact->last, tail->last);
    if (order == 0) {
        return true;  // the last group is there
    }
    try {
        if (order > 0) {
            // A list read from a saved file arrives in order: the new name
            // goes last, and the hint makes its entry cost O(1).
            groups.emplace_hint(groups.end(), groupOf(contact));
        } else {
            groups.insert(groupOf(contact));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Takes a contact that is about to leave the list out of the index: its group
// then starts at its successor, or disappears with it.
void forgetGroupMember(Contact* contact) {
    auto group = groups.find(keyOf(contact->last));
    if (group == groups.end() || group->first != contact) {
        return;
    }
    if (contact->next != nullptr && sameLast(contact->next, contact)) {
        setFirst(*group, contact->next);
    } else {
        groups.erase(group);
    }
}

// Links `contact` right after the last contact.
void appendContact(Contact* contact) {
    contact->next = nullptr;
    contact->previous = tail;
    if (tail == editHead(nullptr, kHeadGet)) {
        editHead(contact, kHeadLinkSecond);
    } else {
        tail->next = contact;
    }
    tail = contact;
}

// Links `contact` right before `successor`, which is not the first contact.
void linkBefore(Contact* contact, Contact* successor) {
    Contact* predecessor = successor->previous;
    contact->next = successor;
    contact->previous = predecessor;
    successor->previous = contact;
    if (predecessor == editHead(nullptr, kHeadGet)) {
        editHead(contact, kHeadLinkSecond);
    } else {
        predecessor->next = contact;
    }
}

void addContact(Contact* contact) {
    if (contact == nullptr) {
        contact = newContact();
    }
    if (contact == nullptr) {
        return;
    }
    if (!reserveGroup(contact)) {
        std::printf("Error allocating memory\n");
        freeContact(contact);
        return;
    }
    if (size == 0) {
        editHead(contact, kHeadMakeOnly);
        size = 1;
    } else {
        insertContact(contact);
        ++size;
    }
}

}  // namespace

void Contacts(int flag, Contact* temp) {
    switch (flag) {
        case kAddContact:
            addContact(temp);
            break;
        case kRemoveContact:
            if (removeContact() != 0) {
                --size;
            }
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
    bool linkable = ptr != nullptr;
    bool empty = head == nullptr;
    switch (x) {
        case kHeadMakeOnly:
            if (!linkable) {
                return nullptr;
            }
            head = ptr;
            tail = ptr;
            ptr->next = nullptr;
            ptr->previous = nullptr;
            return nullptr;
        case kHeadPushFront:
            if (!linkable || empty) {
                return nullptr;
            }
            ptr->next = head;
            head->previous = ptr;
            ptr->previous = nullptr;
            head = ptr;
            return nullptr;
        case kHeadLinkSecond:
            if (empty) {
                return nullptr;
            }
            head->next = ptr;
            return nullptr;
        case kHeadRemoveFirst: {
            if (linkable || empty) {
                return nullptr;
            }
            Contact* removed = head;
            forgetGroupMember(removed);
            head = removed->next;
            if (head != nullptr) {
                head->previous = nullptr;
            } else {
                tail = nullptr;
            }
            freeContact(removed);
            return nullptr;
        }
        case kHeadGet:
            return head;
        default:
            return nullptr;
    }
}

void insertContact(Contact* newcontact) {
    // Every insertion goes before the first contact whose last name is greater
    // than or equal to the new one, or at the end when there is none.
    int order = std::strcmp(newcontact->last, tail->last);
    if (order > 0) {
        appendContact(newcontact);
        return;
    }
    // The last name of the last contact is the greatest: its group is last.
    auto group = order == 0 ? std::prev(groups.end()) : groups.find(keyOf(newcontact->last));
    if (group == groups.end()) {
        return;  // not reserved: only Contacts may add
    }
    Contact* successor = nullptr;
    if (group->first == newcontact) {
        auto following = std::next(group);
        successor = following == groups.end() ? nullptr : following->first;
    } else {
        successor = group->first;
        setFirst(*group, newcontact);
    }
    if (successor == nullptr) {
        appendContact(newcontact);
    } else if (successor == editHead(nullptr, kHeadGet)) {
        editHead(newcontact, kHeadPushFront);
    } else {
        linkBefore(newcontact, successor);
    }
}

Contact* findContact(const char* last) {
    auto group = groups.find(keyOf(last));
    return group == groups.end() ? nullptr : group->first;
}

int removeContact() {
    printPrompt(kPromptFindName, "Enter the last name of the Contact you wish to remove:");
    char* name = readstring(kNameLineSize, 0);
    if (name == nullptr) {
        endOfInput();
    }
    Contact* first = editHead(nullptr, kHeadGet);
    Contact* match = first == nullptr ? nullptr : findContact(name);
    heapRelease(name);
    if (first == nullptr) {
        std::printf("The list is empty.\n");
        return 0;
    }
    if (match == nullptr) {
        std::printf("Contact not found.\n");
        return 0;
    }
    if (match == first) {
        editHead(nullptr, kHeadRemoveFirst);
    } else {
        forgetGroupMember(match);
        match->previous->next = match->next;
        if (match->next != nullptr) {
            match->next->previous = match->previous;
        } else {
            tail = match->previous;
        }
        freeContact(match);
    }
    std::printf("Contact removed.\n");
    return 1;
}

namespace {

// One contact of a batch: the first sixteen bytes of its last name, packed
// as the index packs eight, its last name, and its place in the batch. Two
// words spare most comparisons of a large sort a visit to the text itself.
struct Arrival {
    Key leading;
    std::uint64_t next;
    int position;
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
    if (a.next != b.next) {
        return a.next < b.next;
    }
    if ((a.next & kLastPrefixByte) != 0) {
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

// The order in which to add a batch: by last name, and by place in the batch
// among equal last names. Null when there is no memory for it.
Arrival* sortedArrivals(Contact* const* contacts, int count) {
    auto* order =
        static_cast<Arrival*>(heapAllocate(sizeof(Arrival) * static_cast<std::size_t>(count)));
    if (order == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        order[i] = arrivalOf(contacts[i]->last, i);
    }
    std::sort(order, order + count, arrivalLess);
    return order;
}

// The i-th contact of a batch to add, in the sorted order when there is one.
Contact* batchAt(Contact* const* contacts, const Arrival* order, int i) {
    return contacts[order != nullptr ? order[i].position : i];
}

// Releases the contacts of a batch from the `first`-th to add on.
void releaseRest(Contact* const* contacts, const Arrival* order, int first, int count) {
    for (int i = first; i < count; ++i) {
        freeContact(batchAt(contacts, order, i));
    }
}

}  // namespace

int addContacts(Contact** contacts, int count) {
    // Each add puts its contact in front of those with the same last name, so
    // adding in last-name order, keeping the batch's order among equal names,
    // gives the very list that adding in the batch's order would. In that
    // order every add goes to the list's end or just before its group, which
    // keeps a large batch's adds near each other in memory.
    Arrival* order = nullptr;
    if (!inLastNameOrder(contacts, count)) {
        order = sortedArrivals(contacts, count);
        if (order == nullptr) {
            std::printf("Error allocating memory\n");
            releaseRest(contacts, nullptr, 0, count);
            return 0;
        }
    }
    int added = 0;
    while (added < count) {
        int before = size;
        addContact(batchAt(contacts, order, added));
        if (size == before) {
            break;  // the list could not take it, and has said so
        }
        ++added;
    }
    releaseRest(contacts, order, added + 1, count);
    heapRelease(order);
    return added == count ? 1 : 0;
}

int contactCount() {
    return size;
}

void releaseContacts() {
    groups.clear();
    Contact* contact = head;
    while (contact != nullptr) {
        Contact* following = contact->next;
        freeContact(contact);
        contact = following;
    }
    head = nullptr;
    tail = nullptr;
    size = 0;
}
