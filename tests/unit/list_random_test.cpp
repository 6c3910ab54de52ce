// A long random run of adds and removals against a plain vector kept in the
// order the list promises: ascending by last name as strcmp orders bytes, the
// newest first among equal names, removal taking the first match.
//
// The seed is printed; set CONTACTS_TEST_SEED to run the same sequence again.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console_input.h"
#include "contact_dialogue.h"
#include "contact_list.h"
#include "program_end.h"
#include "records.h"
#include "test_support.h"

namespace {

using ListRandomTest = ProgramStateTest;

constexpr int kSteps = 10000;
constexpr int kPhaseLength = 250;  // the list grows for a phase, then drains

// Few names, so that equal names dominate; among them the empty name, names
// that begin others (of seven, eight and nine bytes, around the eight
// bytes that the index compares first), a lower-case one that sorts after
// every capital, and one with bytes above 0x7F, which compare as unsigned.
const char* const kNames[] = {"",          "Smith", "Smithso",     "Smithson",
                              "Smithsons", "smith", "\xC3\x89mile"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

struct Step {
    bool add;
    int name;
};

std::uint64_t chooseSeed() {
    if (const char* given = std::getenv("CONTACTS_TEST_SEED")) {
        return std::strtoull(given, nullptr, 0);
    }
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

// Where the list must place a new contact: before the first one whose last
// name is greater than or equal to it.
std::size_t placeFor(const std::vector<Contact*>& reference, const char* last) {
    std::size_t i = 0;
    while (i < reference.size() && std::strcmp(reference[i]->last, last) < 0) {
        ++i;
    }
    return i;
}

Contact* firstMatch(const std::vector<Contact*>& reference, const char* last) {
    for (Contact* contact : reference) {
        if (std::strcmp(contact->last, last) == 0) {
            return contact;
        }
    }
    return nullptr;
}

// Empty when the list agrees with the reference in every way checked.
std::string disagreement(const std::vector<Contact*>& reference) {
    std::string links = linkFault();
    if (!links.empty()) {
        return links;
    }
    std::vector<Contact*> walk = walkList();
    if (walk != reference) {
        std::ostringstream out;
        out << "the walk holds " << walk.size() << " contacts, the reference " << reference.size();
        for (std::size_t i = 0; i < walk.size() && i < reference.size(); ++i) {
            if (walk[i] != reference[i]) {
                out << "; first difference at " << i << ": " << walk[i]->first << " instead of "
                    << reference[i]->first;
                break;
            }
        }
        return out.str();
    }
    if (contactCount() != static_cast<int>(walk.size())) {
        return "contactCount() is " + std::to_string(contactCount()) + ", the walk " +
               std::to_string(walk.size());
    }
    for (const char* name : kNames) {
        if (findContact(name) != firstMatch(reference, name)) {
            return std::string("findContact(\"") + name + "\") is not the first match";
        }
    }
    return "";
}

TEST_F(ListRandomTest, AddsAndRemovalsKeepTheListAsTheReference) {
    std::uint64_t seed = chooseSeed();
    std::printf("CONTACTS_TEST_SEED=%" PRIu64 "\n", seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);
    std::bernoulli_distribution growing(0.65);
    std::bernoulli_distribution draining(0.25);
    std::bernoulli_distribution aimed(0.9);
    std::uniform_int_distribution<int> pickName(0, kNameCount - 1);

    // The steps are drawn first, so that every name to remove can be fed at
    // once. While the list drains, most removals name a last name the list
    // holds (counted here by name alone), so that it empties now and then.
    std::vector<Step> steps;
    std::string removals;
    std::vector<int> held(kNameCount, 0);
    int heldTotal = 0;
    for (int i = 0; i < kSteps; ++i) {
        bool drainPhase = (i / kPhaseLength) % 2 == 1;
        Step step{drainPhase ? draining(random) : growing(random), pickName(random)};
        if (!step.add && drainPhase && heldTotal > 0 && aimed(random)) {
            std::uniform_int_distribution<int> pickHeld(0, heldTotal - 1);
            int rank = pickHeld(random);
            step.name = 0;
            while (rank >= held[static_cast<std::size_t>(step.name)]) {
                rank -= held[static_cast<std::size_t>(step.name)];
                ++step.name;
            }
        }
        int& count = held[static_cast<std::size_t>(step.name)];
        if (step.add) {
            ++count;
            ++heldTotal;
        } else {
            removals += std::string(kNames[step.name]) + "\n";
            if (count > 0) {
                --count;
                --heldTotal;
            }
        }
        steps.push_back(step);
    }
    feedStdin(removals);

    std::vector<Contact*> reference;
    std::string expectedOutput;
    std::string fault;
    int faultStep = -1;
    int removed = 0;
    int emptyRemovals = 0;
    std::string printed;
    {
        StdoutCapture output;
        for (int i = 0; i < kSteps && fault.empty(); ++i) {
            const Step& step = steps[static_cast<std::size_t>(i)];
            const char* name = kNames[step.name];
            if (step.add) {
                std::string first = "step" + std::to_string(i);
                Contact* contact = makeContact(name, first.c_str());
                reference.insert(
                    reference.begin() + static_cast<std::ptrdiff_t>(placeFor(reference, name)),
                    contact);
                Contacts(kAddContact, contact);
            } else {
                expectedOutput += "Enter the last name of the Contact you wish to remove:";
                if (reference.empty()) {
                    expectedOutput += "The list is empty.\n";
                    ++emptyRemovals;
                } else if (Contact* match = firstMatch(reference, name)) {
                    reference.erase(std::find(reference.begin(), reference.end(), match));
                    expectedOutput += "Contact removed.\n";
                    ++removed;
                } else {
                    expectedOutput += "Contact not found.\n";
                }
                Contacts(kRemoveContact, nullptr);
            }
            fault = disagreement(reference);
            faultStep = i;
        }
        printed = output.take();
    }
    ASSERT_EQ(fault, "") << "after step " << faultStep << " (seed " << seed << ")";
    if (printed != expectedOutput) {
        std::size_t at = 0;
        while (at < printed.size() && at < expectedOutput.size() &&
               printed[at] == expectedOutput[at]) {
            ++at;
        }
        std::size_t from = at < 60 ? 0 : at - 60;
        ADD_FAILURE() << "output differs at byte " << at << " (seed " << seed
                      << ")\nprinted:  " << printed.substr(from, 120)
                      << "\nexpected: " << expectedOutput.substr(from, 120);
    }
    EXPECT_EQ(restOfStdin(), "") << "every name fed was read";
    // The run went through removals that found a contact and removals on the
    // empty list, or the phases are too short to show much.
    EXPECT_GT(removed, kSteps / 10);
    EXPECT_GT(emptyRemovals, 0);
}

}  // namespace
