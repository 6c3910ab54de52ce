// SPDX-License-Identifier: GPL-3.0-or-later
// A long random run against a plain vector kept in the order the list
// promises: ascending by last name as strcmp orders bytes; a typed add in
// front of its last name; a load's contacts of one last name in file order,
// as a group in front of the list's own, also when the file ends at a fault;
// removal taking the first match. Beside the commands, the run calls the
// list's own link (anywhere its last name may stand, sometimes with the index
// refused any memory) and unlink (any contact), which must keep the first and
// last contact, the count and the index with the links; and after every step
// visitContacts must reach the contacts of the walk in its order.
//
// The seed is printed; set CONTACTS_TEST_SEED to run the same sequence again.
#include <stdio.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/contact_list_internal.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/records.h"
#include "test_support.h"

namespace {

using ListRandomTest = ProgramStateTest;

constexpr int kSteps = 10000;
constexpr int kPhaseLength = 250;                  // the list grows for a phase, then drains
constexpr int kMostDrainSteps = 4 * kPhaseLength;  // a drain that never empties the list ends
constexpr int kMostLoaded = 10;                    // contacts in one generated file

// Few names, so that equal names dominate; among them the empty name, names
// that begin others (of seven, eight and nine bytes, around the eight
// bytes that the index compares first), a lower-case one that sorts after
// every capital, and one with bytes above 0x7F, which compare as unsigned.
const char* const kNames[] = {"",          "Smith", "Smithso",     "Smithson",
                              "Smithsons", "smith", "\xC3\x89mile"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// One contact as the reference holds it: its last name, and its first name,
// which no other contact of the run shares.
struct Entry {
    std::string last;
    std::string id;
    bool operator==(const Entry& other) const { return last == other.last && id == other.id; }
};

enum class Kind { kAdd, kRemove, kLoad, kLink, kUnlink };

std::uint64_t chooseSeed() {
    if (const char* given = std::getenv("CONTACTS_TEST_SEED")) {
        return std::strtoull(given, nullptr, 0);
    }
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

std::vector<Entry> listedEntries() {
    std::vector<Entry> entries;
    for (Contact* contact : walkList()) {
        entries.push_back(Entry{contact->last, contact->first});
    }
    return entries;
}

// Where a contact of last name `last` goes to stand in front of its name:
// before the first entry whose last name is greater than or equal to it.
std::size_t frontOf(const std::vector<Entry>& reference, const std::string& last) {
    std::size_t i = 0;
    while (i < reference.size() && std::strcmp(reference[i].last.c_str(), last.c_str()) < 0) {
        ++i;
    }
    return i;
}

// Just after the last entry of last name `last`, where its group ends.
std::size_t endOf(const std::vector<Entry>& reference, const std::string& last) {
    std::size_t i = frontOf(reference, last);
    while (i < reference.size() && reference[i].last == last) {
        ++i;
    }
    return i;
}

// A contacts file holding `entries` in their order, ended by a stray tag
// when `fault` is set.
std::string contactsFile(const std::vector<Entry>& entries, bool fault) {
    std::string text = "<contacts>\n";
    for (const Entry& entry : entries) {
        text += "\t<contact>\n\t\t<lastname>" + entry.last + "</lastname>\n\t\t<firstname>" +
                entry.id + "</firstname>\n\t\t<phone>1</phone>\n\t</contact>\n";
    }
    return text + (fault ? "\t<junk>\n" : "</contacts>\n");
}

// The contacts visitContacts reached, in the order reached.
std::vector<const Contact*> visited;

void recordVisit(const Contact* contact) {
    visited.push_back(contact);
}

// Empty when the list agrees with the reference in every way checked.
std::string disagreement(const std::vector<Entry>& reference) {
    std::string links = linkFault();
    if (!links.empty()) {
        return links;
    }
    std::vector<Entry> walk = listedEntries();
    if (walk != reference) {
        std::ostringstream out;
        out << "the walk holds " << walk.size() << " contacts, the reference " << reference.size();
        for (std::size_t i = 0; i < walk.size() && i < reference.size(); ++i) {
            if (!(walk[i] == reference[i])) {
                out << "; first difference at " << i << ": " << walk[i].id << " instead of "
                    << reference[i].id;
                break;
            }
        }
        return out.str();
    }
    if (contactCount() != static_cast<int>(walk.size())) {
        return "contactCount() is " + std::to_string(contactCount()) + ", the walk " +
               std::to_string(walk.size());
    }
    std::vector<Contact*> contacts = walkList();
    visited.clear();
    visitContacts(recordVisit);
    if (visited != std::vector<const Contact*>(contacts.begin(), contacts.end())) {
        return "visitContacts reached " + std::to_string(visited.size()) +
               " contacts, not the walk's " + std::to_string(contacts.size()) + " in its order";
    }
    for (const char* name : kNames) {
        std::size_t front = frontOf(reference, name);
        Contact* atFront = front < contacts.size() ? contacts[front] : nullptr;
        Contact* first = atFront != nullptr && reference[front].last == name ? atFront : nullptr;
        if (findContact(name) != first) {
            return std::string("findContact(\"") + name + "\") is not the first match";
        }
        if (contactlist::successorFor(name) != atFront) {
            return std::string("successorFor(\"") + name + "\") is not the front of the name";
        }
    }
    return "";
}

// One run: the list, the reference beside it, and what the run printed and met.
class RandomRun {
  public:
    explicit RandomRun(std::uint64_t seed) : random_(seed) {}

    // Takes step `i` of its phase; false when the list was left in disagreement
    // with the reference, `fault` saying how.
    bool step(int i) {
        bool draining = drainingNow();
        switch (pickKind(draining)) {
            case Kind::kAdd:
                add(i);
                break;
            case Kind::kRemove:
                remove(draining);
                break;
            case Kind::kLoad:
                load(i);
                break;
            case Kind::kLink:
                linkSomewhere(i);
                break;
            case Kind::kUnlink:
                unlinkAny();
                break;
        }
        if (fault.empty()) {
            fault = disagreement(reference_);
        }
        return fault.empty();
    }

    std::string expectedOutput;
    std::string fault;
    int removed = 0;           // removals that found a contact
    int emptyRemovals = 0;     // removals from the empty list
    int faultedLoads = 0;      // loads of a file that ends at a fault
    int mergedGroups = 0;      // loaded groups put in front of contacts of their name
    int refusedLinks = 0;      // links of a new name refused by the index
    int linksInsideGroup = 0;  // links behind the first contact of their name

  private:
    // The list grows for a phase, then drains for at least as long and on
    // until a removal has met the empty list (or kMostDrainSteps have
    // passed): a fixed drain left a run, now and then, that never emptied
    // the list.
    bool drainingNow() {
        ++phaseStep_;
        if (!draining_ && phaseStep_ > kPhaseLength) {
            draining_ = true;
            emptiedInPhase_ = false;
            phaseStep_ = 1;
        } else if (draining_ && phaseStep_ > kPhaseLength &&
                   (emptiedInPhase_ || phaseStep_ > kMostDrainSteps)) {
            draining_ = false;
            phaseStep_ = 1;
        }
        return draining_;
    }

    Kind pickKind(bool draining) {
        // Weights of add, remove, load, link and unlink: the list grows
        // while not draining, and empties now and then while draining.
        std::discrete_distribution<int> growing{30, 20, 10, 25, 15};
        std::discrete_distribution<int> shrinking{5, 55, 2, 5, 40};
        return static_cast<Kind>(draining ? shrinking(random_) : growing(random_));
    }

    std::string pickName() {
        return kNames[std::uniform_int_distribution<int>(0, kNameCount - 1)(random_)];
    }

    std::size_t pickIndex(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

    void insertAt(std::size_t place, const Entry& entry) {
        reference_.insert(reference_.begin() + static_cast<std::ptrdiff_t>(place), entry);
    }

    void add(int i) {
        Entry entry{pickName(), "a" + std::to_string(i)};
        insertAt(frontOf(reference_, entry.last), entry);
        Contacts(kAddContact, makeContact(entry.last.c_str(), entry.id.c_str()));
    }

    // While draining, most removals name a last name the list holds, so that
    // it empties now and then.
    void remove(bool draining) {
        std::string name = pickName();
        if (draining && !reference_.empty() && std::bernoulli_distribution(0.9)(random_)) {
            name = reference_[pickIndex(0, reference_.size() - 1)].last;
        }
        expectedOutput += "Enter the last name of the Contact you wish to remove:";
        auto match = std::find_if(reference_.begin(), reference_.end(),
                                  [&](const Entry& entry) { return entry.last == name; });
        if (reference_.empty()) {
            expectedOutput += "The list is empty.\n";
            ++emptyRemovals;
            emptiedInPhase_ = true;
        } else if (match != reference_.end()) {
            reference_.erase(match);
            expectedOutput += "Contact removed.\n";
            ++removed;
        } else {
            expectedOutput += "Contact not found.\n";
        }
        feedStdin(name + "\n");
        Contacts(kRemoveContact, nullptr);
        if (!restOfStdin().empty()) {
            fault = "the removal left part of its line unread";
        }
    }

    void load(int i) {
        std::vector<Entry> file;
        std::size_t count = pickIndex(0, kMostLoaded);
        for (std::size_t k = 0; k < count; ++k) {
            file.push_back(Entry{pickName(), "f" + std::to_string(i) + "." + std::to_string(k)});
        }
        bool faulty = std::bernoulli_distribution(0.25)(random_);
        if (faulty) {
            file.resize(pickIndex(0, count));  // the fault comes after these
            ++faultedLoads;
        }
        std::string text = contactsFile(file, faulty);
        merge(file);
        expectedOutput +=
            faulty ? "Parsing Error. Unexpected tag.\n" : "Contacts loaded successfully.\n";
        FILE* data = fmemopen(text.data(), text.size(), "r");
        if (data == nullptr) {
            fault = "fmemopen failed";
            return;
        }
        readContactsFile(data);
        std::fclose(data);
    }

    // The reference's own merge of a file: the file's contacts in last-name
    // order, each name's in file order, in front of the reference's.
    void merge(std::vector<Entry> file) {
        std::stable_sort(file.begin(), file.end(), [](const Entry& a, const Entry& b) {
            return std::strcmp(a.last.c_str(), b.last.c_str()) < 0;
        });
        std::size_t place = 0;
        for (std::size_t k = 0; k < file.size(); ++k) {
            if (k == 0 || file[k].last != file[k - 1].last) {
                place = frontOf(reference_, file[k].last);
                bool held = place < reference_.size() && reference_[place].last == file[k].last;
                mergedGroups += held ? 1 : 0;
            }
            insertAt(place++, file[k]);
        }
    }

    // Links a contact at any place its last name may take: in front of its
    // group, inside it, behind it, or where a new name belongs. Now and then
    // the index is refused memory: then only a new name fails, leaving the
    // list as it was.
    void linkSomewhere(int i) {
        Entry entry{pickName(), "k" + std::to_string(i)};
        std::size_t front = frontOf(reference_, entry.last);
        std::size_t end = endOf(reference_, entry.last);
        std::size_t place = pickIndex(front, end);
        std::vector<Contact*> contacts = walkList();
        Contact* successor = place < contacts.size() ? contacts[place] : nullptr;
        Contact* contact = makeContact(entry.last.c_str(), entry.id.c_str());
        bool newName = front == end;
        bool refuse = std::bernoulli_distribution(newName ? 0.5 : 0.1)(random_);
        heapFailAt(refuse ? 1 : 0);
        bool linked = contactlist::link(contact, successor);
        long requests = heapRequests();
        heapFailAt(0);
        if (refuse && newName) {
            ++refusedLinks;
            freeContact(contact);
            if (linked) {
                fault = "a link that the index had no room for reported success";
            }
            return;
        }
        if (!linked || (!newName && requests != 0)) {
            fault = "a link failed, or asked for memory for a name the list holds";
        }
        linksInsideGroup += place > front ? 1 : 0;
        insertAt(place, entry);
    }

    void unlinkAny() {
        if (reference_.empty()) {
            return;
        }
        std::size_t place = pickIndex(0, reference_.size() - 1);
        Contact* contact = walkList()[place];
        contactlist::unlink(contact);
        if (contact->next != nullptr || contact->previous != nullptr) {
            fault = "an unlinked contact keeps its links";
        }
        freeContact(contact);
        reference_.erase(reference_.begin() + static_cast<std::ptrdiff_t>(place));
    }

    std::mt19937_64 random_;
    std::vector<Entry> reference_;
    bool draining_ = false;        // which phase the run is in; drainingNow
    bool emptiedInPhase_ = false;  // a removal met the empty list in this drain
    int phaseStep_ = 0;            // steps taken in the phase
};

TEST_F(ListRandomTest, CommandsLoadsLinksAndUnlinksKeepTheListAsTheReference) {
    std::uint64_t seed = chooseSeed();
    std::printf("CONTACTS_TEST_SEED=%" PRIu64 "\n", seed);
    RecordProperty("seed", std::to_string(seed));
    RandomRun run(seed);
    int faultStep = 0;
    std::string printed;
    {
        StdoutCapture output;
        for (int i = 0; i < kSteps && run.step(i); ++i) {
            faultStep = i + 1;
        }
        printed = output.take();
    }
    ASSERT_EQ(run.fault, "") << "at step " << faultStep << " (seed " << seed << ")";
    if (printed != run.expectedOutput) {
        const std::string& expected = run.expectedOutput;
        std::size_t at = 0;
        while (at < printed.size() && at < expected.size() && printed[at] == expected[at]) {
            ++at;
        }
        std::size_t from = at < 60 ? 0 : at - 60;
        ADD_FAILURE() << "output differs at byte " << at << " (seed " << seed
                      << ")\nprinted:  " << printed.substr(from, 120)
                      << "\nexpected: " << expected.substr(from, 120);
    }
    // The run went through each case that matters, or the phases are too
    // short to show much.
    EXPECT_GT(run.removed, kSteps / 10);
    EXPECT_GT(run.emptyRemovals, 0);
    EXPECT_GT(run.faultedLoads, 0);
    EXPECT_GT(run.mergedGroups, 0);
    EXPECT_GT(run.refusedLinks, 0);
    EXPECT_GT(run.linksInsideGroup, 0);
}

}  // namespace
