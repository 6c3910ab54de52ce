// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered list's inner operations: editHead over every code, Contacts with
// codes it does not know, and an add that the list's index cannot take.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "format/heap.h"
#include "format/records.h"
#include "test_support.h"

namespace {

using ListTest = ProgramStateTest;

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

}  // namespace
