// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a batch of contacts, as the loader does with a whole file: the batch
// goes in last-name order, each last name's contacts in the batch's order and
// as a group in front of the list's contacts of that name, whatever the
// batch's order; a batch that cannot be placed must leak nothing.
#include <algorithm>
#include <random>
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

using BatchTest = ProgramStateTest;

// One contact of a batch, told apart from others of its last name by its
// first name.
struct Person {
    const char* last;
    const char* first;
};

std::vector<Contact*> makeBatch(const std::vector<Person>& people) {
    std::vector<Contact*> batch;
    for (const Person& person : people) {
        batch.push_back(makeContact(person.last, person.first));
    }
    return batch;
}

// "last first" of every contact in list order.
std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (Contact* contact : walkList()) {
        names.push_back(std::string(contact->last) + " " + contact->first);
    }
    return names;
}

// What a batch add with one request refused leaves: every contact when the
// refused request was the groups' (result 1, nothing printed); else the
// message, and every contact but the one whose new last name the index had no
// room for.
void expectAllButTheRefused(int result, const std::string& printed,
                            const std::vector<std::string>& kept,
                            const std::vector<std::string>& whole) {
    if (result == 1) {
        EXPECT_EQ(printed, "");
        EXPECT_EQ(kept, whole);
        return;
    }
    EXPECT_EQ(printed, "Error allocating memory\n");
    EXPECT_EQ(kept.size(), whole.size() - 1);
    EXPECT_TRUE(std::includes(whole.begin(), whole.end(), kept.begin(), kept.end()));
}

struct BatchCase {
    const char* name;
    std::vector<Person> typed;  // added one by one before the batch
    std::vector<Person> batch;
    std::vector<std::string> expected;
};

// Names of 8 and more bytes share the index's packed prefix, and names of 16
// and more the batch's two packed words, and make the comparisons look further.
const BatchCase kBatchCases[] = {
    {"in order",
     {},
     {{"Adams", "1"}, {"Adams", "2"}, {"Jones", "3"}, {"Smith", "4"}},
     {"Adams 1", "Adams 2", "Jones 3", "Smith 4"}},
    {"reversed",
     {},
     {{"Smith", "1"}, {"Jones", "2"}, {"Adams", "3"}},
     {"Adams 3", "Jones 2", "Smith 1"}},
    {"equal names apart",
     {},
     {{"Smith", "1"}, {"Jones", "2"}, {"Smith", "3"}},
     {"Jones 2", "Smith 1", "Smith 3"}},
    {"equal names scattered",
     {},
     {{"Smith", "1"}, {"Adams", "2"}, {"Smith", "3"}, {"Adams", "4"}, {"Smith", "5"}},
     {"Adams 2", "Adams 4", "Smith 1", "Smith 3", "Smith 5"}},
    {"long shared prefixes",
     {},
     {{"Smithsonian", "1"},
      {"Smithson", "2"},
      {"Smithsonia", "3"},
      {"Smithson", "4"},
      {"Smithsonianinstitutions", "5"},
      {"Smithsonianinstitution", "6"},
      {"Smithsonian", "7"}},
     {"Smithson 2", "Smithson 4", "Smithsonia 3", "Smithsonian 1", "Smithsonian 7",
      "Smithsonianinstitution 6", "Smithsonianinstitutions 5"}},
    {"one name only",
     {},
     {{"Smith", "1"}, {"Smith", "2"}, {"Smith", "3"}},
     {"Smith 1", "Smith 2", "Smith 3"}},
    {"names equal in their first sixteen bytes",
     {},
     {{"Abcdefghijklmnopq", "1"},
      {"Abcdefghijklmnop", "2"},
      {"Abcdefghijklmnopa", "3"},
      {"Abcdefghijklmno", "4"},
      {"Abcdefghijklmnopqrstuvwx", "5"},
      {"Abcdefghijklmnop", "6"},
      {"Abcdefghijklmnopq", "7"},
      {"Abcdefghijklmnopa", "8"}},
     {"Abcdefghijklmno 4", "Abcdefghijklmnop 2", "Abcdefghijklmnop 6", "Abcdefghijklmnopa 3",
      "Abcdefghijklmnopa 8", "Abcdefghijklmnopq 1", "Abcdefghijklmnopq 7",
      "Abcdefghijklmnopqrstuvwx 5"}},
    {"bytes above 127 and the empty name",
     {},
     {{"\xc3\xa9mile", "1"}, {"", "2"}, {"Zed", "3"}, {"adams", "4"}, {"", "5"}},
     {" 2", " 5", "Zed 3", "adams 4", "\xc3\xa9mile 1"}},
    {"in front of the list's contacts of the same name",
     {{"Smith", "E"}},
     {{"Smith", "A1"}, {"Smith", "A2"}},
     {"Smith A1", "Smith A2", "Smith E"}},
    {"in front of typed contacts, which stand newest first",
     {{"Smith", "E1"}, {"Smith", "E2"}},
     {{"Smith", "A1"}, {"Brown", "B"}, {"Smith", "A2"}},
     {"Brown B", "Smith A1", "Smith A2", "Smith E2", "Smith E1"}},
    {"into a list that has contacts",
     {{"Jones", "a"}, {"Adams", "b"}, {"Zimmer", "c"}},
     {{"Jones", "1"}, {"Baker", "2"}, {"Adams", "3"}, {"Zimmer", "4"}, {"Aaron", "5"}},
     {"Aaron 5", "Adams 3", "Adams b", "Baker 2", "Jones 1", "Jones a", "Zimmer 4", "Zimmer c"}},
};

TEST_F(BatchTest, PlacesEachLastNameInBatchOrderInFrontOfTheList) {
    for (const BatchCase& test : kBatchCases) {
        SCOPED_TRACE(test.name);
        for (const Person& person : test.typed) {
            Contacts(kAddContact, makeContact(person.last, person.first));
        }
        std::vector<Contact*> batch = makeBatch(test.batch);
        EXPECT_EQ(addContacts(batch.data(), static_cast<int>(batch.size())), 1);
        EXPECT_EQ(listed(), test.expected);
        EXPECT_EQ(linkFault(), "");
        EXPECT_EQ(contactCount(), static_cast<int>(test.expected.size()));
        for (Contact* contact : walkList()) {
            bool startsGroup = contact->previous == nullptr ||
                               std::string(contact->previous->last) != contact->last;
            if (startsGroup) {
                EXPECT_EQ(findContact(contact->last), contact) << contact->last;
            }
        }
        releaseContacts();
    }
}

// A large batch in a shuffled order, against the order it must take: the
// batch's contacts of each last name in batch order, in front of those the
// list already held. Its names share their first 8 or 16 bytes in places,
// and more of them than the batch's first table has room for share its slots
// and make it grow.
struct LargeBatch {
    const char* name;
    int contacts;
    int names;  // distinct last names among them
};

const LargeBatch kLargeBatches[] = {
    {"most names shared by several contacts", 6000, 1500},
    {"every name distinct", 3000, 3000},
    {"two names", 500, 2},
};

// The n-th of `count` last names: a stem, which long ones share, and a number.
std::string largeBatchName(int n) {
    static const char* const kStems[] = {"", "Smithson", "Abcdefghijklmnop", "Ab"};
    constexpr int kStemCount = sizeof kStems / sizeof kStems[0];
    return kStems[n % kStemCount] + std::to_string(n / kStemCount);
}

TEST_F(BatchTest, ALargeShuffledBatchTakesTheOrderOfItsNames) {
    std::mt19937 random(24);
    for (const LargeBatch& test : kLargeBatches) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> lasts;
        for (int i = 0; i < test.contacts; ++i) {
            lasts.push_back(largeBatchName(i % test.names));
        }
        std::shuffle(lasts.begin(), lasts.end(), random);
        // The list holds one contact of every seventh name beforehand.
        std::vector<std::pair<std::string, std::string>> expected;
        for (int n = 0; n < test.names; n += 7) {
            Contacts(kAddContact, makeContact(largeBatchName(n).c_str(), "held"));
            expected.emplace_back(largeBatchName(n), "held");
        }
        std::vector<Contact*> batch;
        for (int i = 0; i < test.contacts; ++i) {
            std::string first = std::to_string(i);
            batch.push_back(makeContact(lasts[static_cast<std::size_t>(i)].c_str(), first.c_str()));
            expected.emplace_back(lasts[static_cast<std::size_t>(i)], first);
        }
        // Within a name: the batch's in batch order, then the list's.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return a.second != "held" && b.second == "held";
        });
        EXPECT_EQ(addContacts(batch.data(), static_cast<int>(batch.size())), 1);
        std::vector<std::string> names;
        for (const auto& [last, first] : expected) {
            names.push_back(last + " " + first);
        }
        EXPECT_EQ(listed(), names);
        EXPECT_EQ(linkFault(), "");
        releaseContacts();
    }
}

// A list saved in its order and read back into an empty list is the same
// list, however its equal last names came to stand as they do.
TEST_F(BatchTest, AListInItsOwnOrderComesBackAsItWas) {
    const std::vector<Person> typed = {{"Smith", "1"}, {"Adams", "2"}, {"Smith", "3"},
                                       {"Smith", "4"}, {"Adams", "5"}, {"Zed", "6"}};
    for (const Person& person : typed) {
        Contacts(kAddContact, makeContact(person.last, person.first));
    }
    std::vector<std::string> saved = listed();
    std::vector<Contact*> batch;
    for (Contact* contact : walkList()) {
        batch.push_back(makeContact(contact->last, contact->first));
    }
    releaseContacts();
    EXPECT_EQ(addContacts(batch.data(), static_cast<int>(batch.size())), 1);
    EXPECT_EQ(listed(), saved);
    EXPECT_EQ(saved, (std::vector<std::string>{"Adams 5", "Adams 2", "Smith 4", "Smith 3",
                                               "Smith 1", "Zed 6"}));
}

TEST_F(BatchTest, EmptyBatchAddsNothing) {
    EXPECT_EQ(addContacts(nullptr, 0), 1);
    EXPECT_EQ(contactCount(), 0);
}

// Without room to group an out-of-order batch by last name, the batch is linked in the
// same order all the same; a contact the list's index has no room for is
// released (the sanitizer build finds any block left behind) after the
// message, and every other one is added in its place, the next of its name
// taking its place at the head of their run. A batch in order has no groups
// and meets the same refusals of the index.
TEST_F(BatchTest, NoMemoryKeepsWhatTheListCanTake) {
    const std::vector<Person> shuffled = {
        {"Smith", "1"}, {"Adams", "2"}, {"Jones", "3"}, {"Adams", "4"}};
    const std::vector<Person> sorted = {
        {"Adams", "2"}, {"Adams", "4"}, {"Jones", "3"}, {"Smith", "1"}};
    const std::vector<std::string> whole = {"Adams 2", "Adams 4", "Jones 3", "Smith 1"};
    for (const std::vector<Person>* people : {&shuffled, &sorted}) {
        SCOPED_TRACE(people == &sorted ? "in order" : "out of order");
        for (long k = 1;; ++k) {
            SCOPED_TRACE("request " + std::to_string(k) + " refused");
            std::vector<Contact*> batch = makeBatch(*people);
            StdoutCapture capture;
            heapFailAt(k);
            int result = addContacts(batch.data(), static_cast<int>(batch.size()));
            bool refused = heapRequests() >= k;
            heapFailAt(0);
            std::string printed = capture.take();
            EXPECT_EQ(linkFault(), "");
            EXPECT_EQ(contactCount(), static_cast<int>(walkList().size()));
            std::vector<std::string> kept = listed();
            if (!refused) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(printed, "");
                EXPECT_EQ(kept, whole);
                releaseContacts();
                break;
            }
            expectAllButTheRefused(result, printed, kept, whole);
            releaseContacts();
        }
    }
}

// Refusing each of the first requests of a batch too large for its first
// table, whose groups must grow, and of its index: refused by the groups,
// the batch is linked in the same order all the same; refused by the index,
// only the contact it was for is lost.
TEST_F(BatchTest, NoMemoryForGroupsThatMustGrowKeepsTheOrder) {
    constexpr int kNames = 1500;
    constexpr long kRefusedFirst = 8;
    std::vector<std::string> whole;
    for (int n = 0; n < kNames; ++n) {
        whole.push_back(largeBatchName(n) + " 1");
        whole.push_back(largeBatchName(n) + " 2");
    }
    std::sort(whole.begin(), whole.end());
    for (long k = 1; k <= kRefusedFirst; ++k) {
        SCOPED_TRACE("request " + std::to_string(k) + " refused");
        std::vector<Contact*> batch;
        for (int copy = 1; copy <= 2; ++copy) {
            for (int n = kNames - 1; n >= 0; --n) {
                batch.push_back(
                    makeContact(largeBatchName(n).c_str(), std::to_string(copy).c_str()));
            }
        }
        StdoutCapture capture;
        heapFailAt(k);
        int result = addContacts(batch.data(), static_cast<int>(batch.size()));
        heapFailAt(0);
        std::string printed = capture.take();
        EXPECT_EQ(linkFault(), "");
        std::vector<std::string> kept = listed();
        expectAllButTheRefused(result, printed, kept, whole);
        releaseContacts();
    }
}

// Every request refused: the groups' and every entry of the index. Whatever
// the batch's order, the contacts of a last name already in the list are
// still added, in their place; the others are released.
TEST_F(BatchTest, NoMemoryAtAllStillAddsToNamesInTheList) {
    const std::vector<Person> people = {
        {"Smith", "1"}, {"Adams", "2"}, {"Smith", "3"}, {"Jones", "4"}};
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "in order" : "out of order");
        Contacts(kAddContact, makeContact("Smith", "E"));
        std::vector<Person> order = people;
        if (sorted) {
            order = {{"Adams", "2"}, {"Jones", "4"}, {"Smith", "1"}, {"Smith", "3"}};
        }
        std::vector<Contact*> batch = makeBatch(order);
        StdoutCapture capture;
        heapLimitBlocks(1);
        int result = addContacts(batch.data(), static_cast<int>(batch.size()));
        heapLimitBlocks(0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(capture.take(), "Error allocating memory\n");
        EXPECT_EQ(listed(), (std::vector<std::string>{"Smith 1", "Smith 3", "Smith E"}));
        EXPECT_EQ(linkFault(), "");
        releaseContacts();
    }
}

}  // namespace
