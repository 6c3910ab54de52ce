// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered list's inner operations: editHead over every code, Contacts with
// codes it does not know, an add that the list's index cannot take, and the
// release of the whole list however it was made, with the contacts it frees.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using ListTest = ProgramStateTest;

// Builds Adams, Jones, Smith through the normal add.
std::vector<Contact*> fillList() {
    for (const char* last : {"Jones", "Smith", "Adams"}) {
        Contacts(kAddContact, makeContact(last));
    }
    return walkList();
}

// What one editHead call does to the list.
enum class HeadEffect {
    kNothing,       // list, links and ptr unchanged
    kOnly,          // ptr is the only contact, its links null
    kInFront,       // ptr first, the old first contact's previous is ptr
    kSecond,        // the first contact's next is ptr; nothing else changes
    kFirstRemoved,  // the first contact is unlinked and released
};

struct HeadCase {
    int code;
    bool withPtr;  // a fresh contact, or null
    bool filled;   // Adams, Jones, Smith, or the empty list
    HeadEffect effect;
    bool givesHead;  // the result is the first contact (else null)
};

// Codes -1 to 5 with a null and a fresh ptr, on the empty list and on three
// contacts. A listed code whose precondition fails for want of a contact to
// link or of a list to change does nothing, like a code not listed. Code 0 on
// a filled list and code 2 with a null ptr break their preconditions without
// that: their rows check the effect as described, and the test then releases
// the contacts left unreachable. The count and the index follow every code
// but 2, which is half a link and changes nothing else.
const HeadCase kHeadCases[] = {
    {-1, false, false, HeadEffect::kNothing, false},
    {-1, false, true, HeadEffect::kNothing, false},
    {-1, true, false, HeadEffect::kNothing, false},
    {-1, true, true, HeadEffect::kNothing, false},
    {kHeadMakeOnly, false, false, HeadEffect::kNothing, false},
    {kHeadMakeOnly, false, true, HeadEffect::kNothing, false},
    {kHeadMakeOnly, true, false, HeadEffect::kOnly, false},
    {kHeadMakeOnly, true, true, HeadEffect::kOnly, false},
    {kHeadPushFront, false, false, HeadEffect::kNothing, false},
    {kHeadPushFront, false, true, HeadEffect::kNothing, false},
    {kHeadPushFront, true, false, HeadEffect::kNothing, false},
    {kHeadPushFront, true, true, HeadEffect::kInFront, false},
    {kHeadLinkSecond, false, false, HeadEffect::kNothing, false},
    {kHeadLinkSecond, false, true, HeadEffect::kSecond, false},
    {kHeadLinkSecond, true, false, HeadEffect::kNothing, false},
    {kHeadLinkSecond, true, true, HeadEffect::kSecond, false},
    {kHeadRemoveFirst, false, false, HeadEffect::kNothing, false},
    {kHeadRemoveFirst, false, true, HeadEffect::kFirstRemoved, false},
    {kHeadRemoveFirst, true, false, HeadEffect::kNothing, false},
    {kHeadRemoveFirst, true, true, HeadEffect::kNothing, false},
    {kHeadGet, false, false, HeadEffect::kNothing, true},
    {kHeadGet, false, true, HeadEffect::kNothing, true},
    {kHeadGet, true, false, HeadEffect::kNothing, true},
    {kHeadGet, true, true, HeadEffect::kNothing, true},
    {5, false, false, HeadEffect::kNothing, false},
    {5, false, true, HeadEffect::kNothing, false},
    {5, true, false, HeadEffect::kNothing, false},
    {5, true, true, HeadEffect::kNothing, false},
};

TEST_F(ListTest, EditHeadCodes) {
    for (const HeadCase& row : kHeadCases) {
        SCOPED_TRACE("code " + std::to_string(row.code) + (row.withPtr ? ", ptr" : ", null") +
                     (row.filled ? ", three contacts" : ", empty list"));
        releaseContacts();
        std::vector<Contact*> before = row.filled ? fillList() : std::vector<Contact*>{};
        ASSERT_EQ(before.size(), row.filled ? 3u : 0u);
        Contact marker{};  // ptr's links point here, so that a change shows
        Contact* ptr = row.withPtr ? makeContact("Brown") : nullptr;
        if (ptr != nullptr) {
            ptr->next = &marker;
            ptr->previous = &marker;
        }
        int count = contactCount();

        Contact* result = nullptr;
        std::string printed;
        {
            StdoutCapture output;
            result = editHead(ptr, row.code);
            printed = output.take();
        }
        EXPECT_EQ(printed, "");
        Contact* expectedResult = row.givesHead && !before.empty() ? before[0] : nullptr;
        EXPECT_EQ(result, expectedResult);

        Contact* removed = nullptr;
        switch (row.effect) {
            case HeadEffect::kNothing:
                EXPECT_EQ(walkList(), before);
                EXPECT_EQ(linkFault(), "");
                EXPECT_EQ(contactCount(), count);
                if (ptr != nullptr) {
                    EXPECT_EQ(ptr->next, &marker);
                    EXPECT_EQ(ptr->previous, &marker);
                }
                break;
            case HeadEffect::kOnly:
                EXPECT_EQ(walkList(), std::vector<Contact*>{ptr});
                EXPECT_EQ(ptr->next, nullptr);
                EXPECT_EQ(ptr->previous, nullptr);
                EXPECT_EQ(contactCount(), 1);
                EXPECT_EQ(findContact("Brown"), ptr);
                EXPECT_EQ(findContact("Adams"), nullptr) << "the index holds what the list does";
                break;
            case HeadEffect::kInFront: {
                std::vector<Contact*> expected{ptr};
                expected.insert(expected.end(), before.begin(), before.end());
                EXPECT_EQ(walkList(), expected);
                EXPECT_EQ(linkFault(), "");
                EXPECT_EQ(contactCount(), count + 1);
                EXPECT_EQ(findContact("Brown"), ptr);
                break;
            }
            case HeadEffect::kSecond:
                EXPECT_EQ(editHead(nullptr, kHeadGet), before[0]);
                EXPECT_EQ(before[0]->next, ptr);
                EXPECT_EQ(before[0]->previous, nullptr);
                EXPECT_EQ(before[1]->previous, before[0]);
                if (ptr != nullptr) {
                    EXPECT_EQ(ptr->next, &marker);
                    EXPECT_EQ(ptr->previous, &marker);
                }
                EXPECT_EQ(contactCount(), count);
                break;
            case HeadEffect::kFirstRemoved:
                removed = before[0];
                EXPECT_EQ(walkList(), std::vector<Contact*>(before.begin() + 1, before.end()));
                EXPECT_EQ(linkFault(), "");
                EXPECT_EQ(contactCount(), count - 1);
                EXPECT_EQ(findContact("Adams"), nullptr);
                EXPECT_EQ(findContact("Jones"), before[1]);
                break;
        }

        // Repair: what is no longer reachable is released here, the rest by
        // releaseContacts.
        if (ptr != nullptr) {
            if (ptr->next == &marker) {
                ptr->next = nullptr;
            }
            if (ptr->previous == &marker) {
                ptr->previous = nullptr;
            }
        }
        std::vector<Contact*> reachable = walkList();
        std::vector<Contact*> made = before;
        if (ptr != nullptr) {
            made.push_back(ptr);
        }
        for (Contact* contact : made) {
            if (contact != removed &&
                std::find(reachable.begin(), reachable.end(), contact) == reachable.end()) {
                freeContact(contact);
            }
        }
        releaseContacts();
    }
}

TEST_F(ListTest, ContactsWithAnUnknownCodeDoesNothing) {
    const std::string input = "Smith\nAnn\n555\nN\n";
    for (int code : {-1, 4, 5, 100, INT_MIN, INT_MAX}) {
        for (bool filled : {false, true}) {
            for (bool withContact : {false, true}) {
                SCOPED_TRACE("code " + std::to_string(code) + (filled ? ", filled" : ", empty") +
                             (withContact ? ", with a contact" : ", null"));
                releaseContacts();
                std::vector<Contact*> before = filled ? fillList() : std::vector<Contact*>{};
                int count = contactCount();
                Contact* temp = withContact ? makeContact("Brown") : nullptr;
                feedStdin(input);
                std::string printed;
                {
                    StdoutCapture output;
                    Contacts(code, temp);
                    printed = output.take();
                }
                EXPECT_EQ(printed, "");
                EXPECT_EQ(walkList(), before);
                EXPECT_EQ(contactCount(), count);
                EXPECT_EQ(restOfStdin(), input) << "nothing is asked";
                freeContact(temp);  // not taken over
            }
        }
    }
}

// When the index has no room for a new last name, the add prints the
// record's message and releases the contact; nothing else changes. A last
// name already in the list needs no room and goes in as usual.
TEST_F(ListTest, AddThatTheIndexCannotTake) {
    struct IndexCase {
        const char* last;
        bool filled;
        bool refused;  // a new last name, for which the index must grow
    };
    const IndexCase cases[] = {
        {"Brown", false, true},  // the first contact of the list
        {"Aaron", true, true},   // in front
        {"Brown", true, true},   // in the middle
        {"Zed", true, true},     // at the end
        {"Jones", true, false},  // beside a contact of the same name
    };
    for (const IndexCase& row : cases) {
        SCOPED_TRACE(std::string(row.last) + (row.filled ? " into three" : " into none"));
        releaseContacts();
        std::vector<Contact*> before = row.filled ? fillList() : std::vector<Contact*>{};
        std::size_t bytesBefore = bytesInUse();
        Contact* contact = makeContact(row.last);
        std::string printed;
        {
            StdoutCapture output;
            heapFailAt(1);
            Contacts(kAddContact, contact);
            printed = output.take();
        }
        long requests = heapRequests();
        heapFailAt(0);
        if (row.refused) {
            EXPECT_EQ(printed, "Error allocating memory\n");
            std::string().swap(printed);  // its block goes back before the bytes are compared
            std::size_t bytesAfter = bytesInUse();
            if (heapFiguresKnown()) {
                EXPECT_EQ(bytesAfter, bytesBefore) << "the refused contact is released";
            }
            EXPECT_EQ(requests, 1);
            EXPECT_EQ(walkList(), before);
            EXPECT_EQ(contactCount(), static_cast<int>(before.size()));
            EXPECT_EQ(findContact(row.last), nullptr);
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(requests, 0);
            std::vector<Contact*> expected = before;
            expected.insert(expected.begin() + 1, contact);  // in front of the old Jones
            EXPECT_EQ(walkList(), expected);
            EXPECT_EQ(contactCount(), static_cast<int>(expected.size()));
            EXPECT_EQ(findContact(row.last), contact);
        }
        EXPECT_EQ(linkFault(), "");
        releaseContacts();
    }
}

// Loads a contacts file of these last names, in this order, each contact
// with two attributes.
void loadNames(const std::vector<const char*>& names) {
    std::string text = "<contacts>\n";
    for (const char* last : names) {
        text += std::string("<contact><lastname>") + last +
                "</lastname><firstname>F</firstname><phone>1</phone>"
                "<email>e</email><city>c</city></contact>\n";
    }
    text += "</contacts>\n";
    FILE* data = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(data, nullptr);
    readContactsFile(data);
    std::fclose(data);
}

// One way of making a list; the contacts it leaves out of the list and
// still holds go into `held`.
struct ReleaseCase {
    const char* name;
    void (*make)(std::vector<Contact*>& held);
};

const ReleaseCase kReleaseCases[] = {
    {"typed adds",
     [](std::vector<Contact*>& /*held*/) {
         for (const char* last : {"Jones", "Adams", "Jones", "Smith", "Brown"}) {
             Contacts(kAddContact, makeContact(last));
         }
     }},
    {"a file in another order, then typed adds and removals",
     [](std::vector<Contact*>& /*held*/) {
         loadNames({"Smith", "Adams", "Young", "Adams", "Brown", "Smith", "Kim"});
         Contacts(kAddContact, makeContact("Lee"));
         Contacts(kAddContact, makeContact("Adams"));
         feedStdin("Adams\nYoung\n");
         Contacts(kRemoveContact, nullptr);
         Contacts(kRemoveContact, nullptr);
     }},
    {"two files merged",
     [](std::vector<Contact*>& /*held*/) {
         loadNames({"Kim", "Adams", "Smith"});
         loadNames({"Smith", "Brown", "Kim", "Zed"});
     }},
    {"editHead codes 1 and 3",
     [](std::vector<Contact*>& /*held*/) {
         fillList();
         editHead(makeContact("Aaron"), kHeadPushFront);
         editHead(nullptr, kHeadRemoveFirst);
         editHead(makeContact("Abel"), kHeadPushFront);
     }},
    {"code 0 on a filled list: the contacts it unlinks stay the caller's",
     [](std::vector<Contact*>& held) {
         held = fillList();
         editHead(makeContact("Only"), kHeadMakeOnly);
     }},
    {"code 2 puts a contact between the first and the rest by hand",
     [](std::vector<Contact*>& /*held*/) {
         std::vector<Contact*> before = fillList();
         Contact* between = makeContact("Baker");
         between->next = before[1];
         editHead(between, kHeadLinkSecond);
     }},
};

TEST_F(ListTest, ReleaseTakesBackEveryBlockOfTheListAndNothingElse) {
    for (const ReleaseCase& row : kReleaseCases) {
        SCOPED_TRACE(row.name);
        releaseContacts();
        long before = heapBlocksInUse();
        std::vector<Contact*> held;
        {
            StdoutCapture output;
            row.make(held);
            output.take();
        }
        ASSERT_NE(editHead(nullptr, kHeadGet), nullptr);
        stack_init();  // the loader's spare tag stack nodes are not the list's
        releaseContacts();
        EXPECT_EQ(editHead(nullptr, kHeadGet), nullptr);
        EXPECT_EQ(contactCount(), 0);
        EXPECT_EQ(findContact("Smith"), nullptr);
        for (Contact* contact : held) {
            EXPECT_STREQ(contact->first, "Ann") << "a contact the caller holds is kept whole";
            freeContact(contact);
        }
        EXPECT_EQ(heapBlocksInUse(), before);
        // The list works as new afterwards, and releases again.
        Contacts(kAddContact, makeContact("Again"));
        EXPECT_EQ(walkList().size(), 1u);
        releaseContacts();
        EXPECT_EQ(heapBlocksInUse(), before);
    }
}

// The contacts handed to freeContact while `recordingReleases` is set, in the
// order released. The test binary is linked with --wrap for freeContact, so
// that every call of it, the list's included, comes here first.
std::vector<Contact*> releasedContacts;
bool recordingReleases = false;

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __real__Z11freeContactP7Contact(Contact* ptr);

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __wrap__Z11freeContactP7Contact(Contact* ptr) {
    if (recordingReleases) {
        releasedContacts.push_back(ptr);
    }
    __real__Z11freeContactP7Contact(ptr);
}

namespace {

// Whether the seam marks a contact's record as listed in this build: not
// where its arena cannot be reserved and every block comes from malloc.
bool listedMarksWork() {
    void* block = heapAllocate(sizeof(Contact));
    bool works = heapMarkListed(block);
    heapUnmarkListed(block);
    heapRelease(block);
    return works;
}

// A contact whose record lies in a block larger than the arena carves, which
// the seam takes from malloc: it carries no mark.
Contact* contactFromMalloc(const char* last) {
    constexpr std::size_t kBeyondTheArena = 100000;
    Contact* made = makeContact(last);
    auto* record = static_cast<Contact*>(heapAllocate(kBeyondTheArena));
    *record = *made;
    heapRelease(made);
    return record;
}

// One list to release, and whether its release may go in memory order.
struct VisitCase {
    const char* name;
    void (*make)();
    bool memoryOrder;  // every contact marked and no link set by hand
};

const VisitCase kVisitCases[] = {
    {"typed adds",
     [] {
         for (const char* last : {"Jones", "Adams", "Smith", "Brown", "Jones", "Able"}) {
             Contacts(kAddContact, makeContact(last));
         }
     },
     true},
    {"a file in another order, then typed adds and removals",
     [] {
         loadNames({"Smith", "Adams", "Young", "Adams", "Brown", "Smith", "Kim"});
         Contacts(kAddContact, makeContact("Lee"));
         feedStdin("Adams\nYoung\n");
         Contacts(kRemoveContact, nullptr);
         Contacts(kRemoveContact, nullptr);
     },
     true},
    {"a link set by hand with code 2",
     [] {
         std::vector<Contact*> before = fillList();
         Contact* between = makeContact("Baker");
         between->next = before[1];
         editHead(between, kHeadLinkSecond);
     },
     false},
    {"a contact from malloc among the seam's",
     [] {
         fillList();
         Contacts(kAddContact, contactFromMalloc("Kim"));
         Contacts(kAddContact, makeContact("Able"));
     },
     false},
};

// The release hands each contact the links reach to freeContact exactly
// once, and nothing else: in the order they lie in memory when every one
// carries the list's mark, along the links when one does not or a link was
// set by hand. A contact made but never listed is left alone.
TEST_F(ListTest, ReleaseFreesEachListedContactOnceAndNothingElse) {
    bool marks = listedMarksWork();
    for (const VisitCase& row : kVisitCases) {
        SCOPED_TRACE(row.name);
        releaseContacts();
        Contact* outsider = makeContact("Outside");
        {
            StdoutCapture output;
            row.make();
            output.take();
        }
        std::vector<Contact*> listed = walkList();
        std::vector<Contact*> expected = listed;
        bool memoryOrder = marks && row.memoryOrder;
        if (memoryOrder) {
            std::sort(expected.begin(), expected.end(), std::less<Contact*>());
            ASSERT_NE(expected, listed) << "the list must lie in memory out of its order";
        }
        releasedContacts.clear();
        recordingReleases = true;
        releaseContacts();
        recordingReleases = false;
        EXPECT_EQ(releasedContacts, expected)
            << (memoryOrder ? "in memory order" : "along the links");
        EXPECT_EQ(editHead(nullptr, kHeadGet), nullptr);
        EXPECT_STREQ(outsider->last, "Outside");
        freeContact(outsider);
    }
}

}  // namespace
