// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a contacts file when the heap refuses one request: every request the
// load makes is made to fail in turn, until a load meets no failure.
#include <stdio.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using LoaderTest = ProgramStateTest;

// Two contacts: one with an attribute, which fills and shrinks the attribute
// array; one without a firstname element, which gets the empty text.
const char kTwoContacts[] =
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Adams</lastname>\n"
    "\t\t<firstname>Ann</firstname>\n"
    "\t\t<phone>5551234</phone>\n"
    "\t\t<email>ann@example.org</email>\n"
    "\t</contact>\n"
    "\t<contact>\n"
    "\t\t<lastname>Brown</lastname>\n"
    "\t\t<phone>5556789</phone>\n"
    "\t</contact>\n"
    "</contacts>\n";

struct ExpectedContact {
    const char* last;
    const char* first;
    const char* phone;
    std::vector<std::pair<const char*, const char*>> attrs;
};

// The file's contacts in file order (which is also their list order).
const ExpectedContact kFileContacts[] = {
    {"Adams", "Ann", "5551234", {{"email", "ann@example.org"}}},
    {"Brown", "", "5556789", {}},
};

bool holds(const Contact* contact, const ExpectedContact& expected) {
    if (std::strcmp(contact->last, expected.last) != 0 ||
        std::strcmp(contact->first, expected.first) != 0 ||
        std::strcmp(contact->phone, expected.phone) != 0 ||
        contact->attrsize != static_cast<int>(expected.attrs.size())) {
        return false;
    }
    if ((contact->list == nullptr) != expected.attrs.empty()) {
        return false;
    }
    for (int i = 0; i < contact->attrsize; ++i) {
        const auto& pair = expected.attrs[static_cast<std::size_t>(i)];
        if (std::strcmp(contact->list[i].name, pair.first) != 0 ||
            std::strcmp(contact->list[i].value, pair.second) != 0) {
            return false;
        }
    }
    return true;
}

// The messages of the three allocating operations; a load that meets a
// refused request prints exactly one of them and nothing else.
bool isAllocationMessage(const std::string& printed) {
    return printed == "Error allocating memory\n" || printed == "Error allocating memory.\n" ||
           printed == "Error Allocating memory\n";
}

std::string loadFromMemory(const std::string& text) {
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return "";
    }
    StdoutCapture output;
    readContactsFile(file);
    std::string printed = output.take();
    std::fclose(file);
    return printed;
}

// Runs the load with its k-th request refused for k = 1, 2, ... until a load
// meets no refusal. `preload` puts a contact in the list before each load.
void loadWithEveryRequestRefused(bool preload) {
    const ExpectedContact kept{"Baker", "Bea", "5550000", {{"city", "Leeds"}}};
    const std::size_t fileCount = sizeof kFileContacts / sizeof kFileContacts[0];
    bool succeeded = false;
    long k = 1;
    for (; k < 1000 && !succeeded; ++k) {
        SCOPED_TRACE("request " + std::to_string(k) + " refused" +
                     (preload ? ", a contact in the list" : ", empty list"));
        releaseContacts();
        stack_init();
        heapFailAt(0);
        std::size_t bytesBefore = bytesInUse();
        {
            Contact* preloaded = nullptr;
            if (preload) {
                preloaded = makeContact(kept.last, kept.first, kept.phone, kept.attrs);
                Contacts(kAddContact, preloaded);
            }

            heapFailAt(k);
            std::string printed = loadFromMemory(kTwoContacts);
            bool refused = heapRequests() >= k;
            heapFailAt(0);
            succeeded = !refused;

            if (refused) {
                EXPECT_TRUE(isAllocationMessage(printed)) << "printed: " << printed;
            } else {
                EXPECT_EQ(printed, "Contacts loaded successfully.\n");
            }

            // The list: the preloaded contact untouched, and of the file's
            // contacts those read in full that the list could take (all but
            // one whose index entry was refused), in file order; all of them
            // after a load that met none.
            EXPECT_EQ(linkFault(), "");
            std::vector<Contact*> walk = walkList();
            EXPECT_EQ(contactCount(), static_cast<int>(walk.size()));
            std::size_t loaded = 0;
            std::size_t next = 0;  // where the file's contacts are searched from
            int preloadedSeen = 0;
            for (Contact* contact : walk) {
                if (contact == preloaded) {
                    ++preloadedSeen;
                    EXPECT_TRUE(holds(contact, kept)) << "the preloaded contact changed";
                    continue;
                }
                while (next < fileCount && !holds(contact, kFileContacts[next])) {
                    ++next;
                }
                ASSERT_LT(next, fileCount) << contact->last << " is not in the file's order";
                ++next;
                ++loaded;
            }
            EXPECT_EQ(preloadedSeen, preload ? 1 : 0);
            if (!refused) {
                EXPECT_EQ(loaded, fileCount);
            }

            // Each contact's own entry is popped after it: at most the root stays.
            EXPECT_LE(stack_size(), 1);
            if (stack_size() == 1) {
                EXPECT_STREQ(stack_top(), "contacts");
            }
            releaseContacts();
            stack_init();
        }
        std::size_t bytesAfter = bytesInUse();
        if (heapFiguresKnown()) {
            EXPECT_EQ(bytesAfter, bytesBefore) << "the load left blocks behind";
        }
    }
    EXPECT_TRUE(succeeded) << "no load ran without a refusal";
    EXPECT_GT(k, 10) << "the load should make a good number of requests";
}

TEST_F(LoaderTest, EveryRefusedRequestEndsTheLoadCleanlyIntoAnEmptyList) {
    loadWithEveryRequestRefused(false);
}

TEST_F(LoaderTest, EveryRefusedRequestEndsTheLoadCleanlyBesideAContact) {
    loadWithEveryRequestRefused(true);
}

// A NUL byte read inside a tag name is a byte of the name, so the name is no
// element's: each fault ends the load after the first contact, which stays.
struct NulInTagCase {
    const char* where;
    std::string rest;     // what follows the first contact
    const char* message;  // the fault's message
};

const char kFirstContact[] =
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Adams</lastname>\n"
    "\t</contact>\n";

// `before`, a NUL byte, then `after`.
std::string withNul(const char* before, const char* after) {
    return std::string(before) + '\0' + after;
}

// A second contact made of `elements`, and the list's end.
std::string secondContact(const std::string& elements) {
    return "\t<contact>\n" + elements + "\n\t</contact>\n</contacts>\n";
}

TEST_F(LoaderTest, ANulInsideATagNameMakesItNoElementsName) {
    const char* kUnexpected = "Parsing Error. Unexpected tag.\n";
    const char* kNonMatching = "Error. Non-matching tags found.\n";
    const std::string kBrown = "<lastname>Brown</lastname>\n";
    const NulInTagCase kCases[] = {
        {"contact", withNul("<contact", "zz>\n") + kBrown + "</contact>\n</contacts>\n",
         kUnexpected},
        {"contact, NUL last", withNul("<contact", ">\n") + kBrown + "</contact>\n</contacts>\n",
         kUnexpected},
        {"list end", withNul("</contacts", "x>\n"), kUnexpected},
        {"list end, NUL last", withNul("</contacts", ">\n"), kUnexpected},
        {"lastname", secondContact(withNul("<lastname", "x>Brown</lastname>")), kNonMatching},
        {"lastname, NUL last", secondContact(withNul("<lastname", ">Brown</lastname>")),
         kNonMatching},
        {"firstname", secondContact(withNul("<firstname", "x>Bob</firstname>")), kNonMatching},
        {"phone", secondContact(withNul("<phone", "x>1</phone>")), kNonMatching},
        {"phone, NUL first", secondContact(withNul("<", "phone>1</phone>")), kNonMatching},
        {"attribute closed by the same bytes",
         secondContact(withNul("<em", "il>b@x</em") + '\0' + "il>"), kNonMatching},
        {"lastname closing tag", secondContact(withNul("<lastname>Brown</lastname", "x>")),
         kNonMatching},
        {"contact closing tag", "\t<contact>\n" + kBrown + withNul("\t</contact", "x>\n"),
         kNonMatching},
    };
    for (const NulInTagCase& row : kCases) {
        SCOPED_TRACE(row.where);
        releaseContacts();
        stack_init();
        EXPECT_EQ(loadFromMemory(kFirstContact + row.rest), row.message);
        std::vector<Contact*> walk = walkList();
        ASSERT_EQ(walk.size(), 1U);
        EXPECT_STREQ(walk[0]->last, "Adams");
        EXPECT_EQ(linkFault(), "");
    }
}

// An element fills a fixed field only when its name is that field's byte for
// byte: a name of a fixed name's length, or one that begins like it, is an
// attribute, and the fixed field keeps the text of its own element. Each
// name comes after the fixed fields and before them, where the reader first
// looks for the last name's tag; a fixed field given twice keeps its later
// text.
TEST_F(LoaderTest, OnlyAFixedNameItselfFillsItsField) {
    struct NameCase {
        const char* name;   // the element's name
        const char* field;  // the fixed field it fills, or null for an attribute
    };
    const NameCase kCases[] = {
        {"lastname", "lastname"}, {"firstname", "firstname"}, {"phone", "phone"},
        {"lastnamf", nullptr},    {"lastnames", nullptr},     {"lastnam", nullptr},
        {"firstnamf", nullptr},   {"Lastname", nullptr},      {"phono", nullptr},
        {"email", nullptr},       {"phones", nullptr},        {"phon", nullptr},
    };
    const std::string kFixed = "<lastname>L</lastname><firstname>F</firstname><phone>P</phone>";
    for (const NameCase& row : kCases) {
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (before ? ", first" : ", last"));
            std::string element = std::string("<") + row.name + ">v</" + row.name + ">";
            std::string file = "<contacts><contact>" +
                               (before ? element + kFixed : kFixed + element) +
                               "</contact></contacts>";
            FILE* in = fmemopen(const_cast<char*>(file.data()), file.size(), "r");
            ASSERT_NE(in, nullptr);
            ContactBatch batch{nullptr, 0, 0};
            ASSERT_TRUE(readContactBatch(in, &batch));
            std::fclose(in);
            ASSERT_EQ(batch.count, 1);
            const Contact* contact = batch.contacts[0];
            auto filled = [&row, before](const char* field) {
                return !before && row.field != nullptr && std::strcmp(row.field, field) == 0;
            };
            EXPECT_STREQ(contact->last, filled("lastname") ? "v" : "L");
            EXPECT_STREQ(contact->first, filled("firstname") ? "v" : "F");
            EXPECT_STREQ(contact->phone, filled("phone") ? "v" : "P");
            if (row.field == nullptr) {
                ASSERT_EQ(contact->attrsize, 1);
                EXPECT_STREQ(contact->list[0].name, row.name);
                EXPECT_STREQ(contact->list[0].value, "v");
            } else {
                EXPECT_EQ(contact->attrsize, 0);
            }
            releaseContactBatch(&batch);
        }
    }
}

}  // namespace
