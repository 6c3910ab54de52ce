// SPDX-License-Identifier: GPL-3.0-or-later
// The release of the whole list however it was made: every block it takes
// back, and the contacts it frees, in memory order or along the links.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using ListReleaseTest = ProgramStateTest;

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

TEST_F(ListReleaseTest, ReleaseTakesBackEveryBlockOfTheListAndNothingElse) {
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
    {"a batch out of order without memory for its groups or the index's new names",
     [] {
         fillList();
         std::vector<Contact*> batch = {makeContact("Smith"), makeContact("Kim"),
                                        makeContact("Jones"), makeContact("Adams")};
         heapLimitBlocks(1);
         addContacts(batch.data(), static_cast<int>(batch.size()));
         heapLimitBlocks(0);
     },
     true},
    {"a contact from malloc in a batch out of order",
     [] {
         std::vector<Contact*> batch = {makeContact("Smith"), contactFromMalloc("Kim"),
                                        makeContact("Adams")};
         addContacts(batch.data(), static_cast<int>(batch.size()));
     },
     false},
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
TEST_F(ListReleaseTest, ReleaseFreesEachListedContactOnceAndNothingElse) {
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
