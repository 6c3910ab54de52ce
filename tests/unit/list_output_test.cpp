// SPDX-License-Identifier: GPL-3.0-or-later
// Listing and saving a whole list: both walk the list with helpers that fetch
// contacts ahead when the list lies scattered in memory, and write through
// buffers that a long output fills many times. Short and long lists, made in
// list order and out of it, must come out whole and in list order.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "format/contacts_file_writer.h"
#include "format/output_buffer.h"
#include "test_support.h"

namespace {

using ListOutputTest = ProgramStateTest;

// Adds `count` contacts whose last names sort in the order they are
// numbered, in that order or shuffled; every third has an attribute. With
// `longText`, the middle one has a value longer than the output buffer, and
// its lines cannot be gathered whole.
void addContacts(int count, bool shuffled, bool longText) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    if (shuffled) {
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
    for (int i : order) {
        std::string last = "Name" + std::to_string(1000 + i);
        std::string phone = std::to_string(5550000 + i);
        std::vector<std::pair<const char*, const char*>> attrs;
        if (i % 3 == 0) {
            attrs.emplace_back("city", "Leeds");
        }
        std::string notes(kOutputBufferSize + 100, 'n');
        if (longText && i == count / 2) {
            attrs.emplace_back("notes", notes.c_str());
        }
        Contacts(kAddContact, makeContact(last.c_str(), "Ann", phone.c_str(), attrs));
    }
}

// What displayContacts prints for the list, built from the list itself.
std::string expectedDisplay() {
    std::string text;
    for (Contact* contact : walkList()) {
        text += std::string("\nLast Name: ") + contact->last + "\nFirst Name: " + contact->first +
                "\nPhone Number: " + contact->phone + "\n";
        for (int i = 0; i < contact->attrsize; ++i) {
            text += std::string(contact->list[i].name) + ": " + contact->list[i].value + "\n";
        }
    }
    return text + "\n";
}

// What a save writes for the list.
std::string expectedFile() {
    std::string text = "<contacts>\n";
    for (Contact* contact : walkList()) {
        text += std::string("\t<contact>\n\t\t<lastname>") + contact->last +
                "</lastname>\n\t\t<firstname>" + contact->first + "</firstname>\n\t\t<phone>" +
                contact->phone + "</phone>\n";
        for (int i = 0; i < contact->attrsize; ++i) {
            std::string name = contact->list[i].name;
            text += "\t\t<" + name + ">" + contact->list[i].value + "</" + name + ">\n";
        }
        text += "\t</contact>\n";
    }
    return text + "</contacts>\n";
}

std::string fileText(const char* path) {
    std::string text;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return text;
    }
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

TEST_F(ListOutputTest, DisplayAndSaveGiveEveryContactInListOrderWhateverTheListsLength) {
    const char* kPath = "list_output_test.xml";
    struct Case {
        int count;
        bool shuffled;
        bool longText;
    };
    const Case cases[] = {{1, false, false},    {2, false, false},   {31, false, false},
                          {32, false, false},   {33, false, false},  {64, false, false},
                          {65, false, false},   {100, false, false}, {100, true, false},
                          {5000, false, false}, {5000, true, false}, {1, false, true},
                          {3, false, true},     {100, true, true}};
    for (const Case& c : cases) {
        int count = c.count;
        SCOPED_TRACE(std::to_string(count) +
                     (c.shuffled ? " contacts made shuffled" : " contacts") +
                     (c.longText ? ", one text longer than the buffer" : ""));
        releaseContacts();
        addContacts(count, c.shuffled, c.longText);
        ASSERT_EQ(contactCount(), count);

        EXPECT_EQ(printedBy([] { displayContacts(); }), expectedDisplay());

        feedStdin(std::string(kPath) + "\n");
        EXPECT_EQ(printedBy([] { saveContacts(); }),
                  "Enter the name a file to save to:Contacts saved successfully.\n");
        EXPECT_EQ(fileText(kPath), expectedFile());
    }
    // Removed only now: a save over the file that this run saved last is no
    // change by another program, but a file gone since is.
    std::remove(kPath);
}

TEST_F(ListOutputTest, TextsEndingAtAPageBeforeOneThatCannotBeReadAreShownWhole) {
    // The lengths run across the size of the display's wide copies, on both
    // sides of where a text's next bytes still lie in its own page.
    forTextsEndingAtAPage(outputtext::kWideCopy + 2, [](char* text, const std::string& bytes) {
        attribute entry{text, text};
        Contact contact{text, text, text, 1, &entry, nullptr, nullptr};
        EXPECT_EQ(printedBy([&contact] { displayContact(&contact); }),
                  "\nLast Name: " + bytes + "\nFirst Name: " + bytes + "\nPhone Number: " + bytes +
                      "\n" + bytes + ": " + bytes + "\n");
    });
}

}  // namespace
