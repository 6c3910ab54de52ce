// SPDX-License-Identifier: GPL-3.0-or-later
// Listing and saving a whole list: both walk the list a window of contacts
// ahead of their output, so lists shorter and longer than a window, and of
// a window's exact size, must come out whole and in list order.
#include <cstdio>
#include <string>
#include <vector>

#include "contact_dialogue.h"
#include "contact_list.h"
#include "contacts_file_writer.h"
#include "test_support.h"

namespace {

using ListOutputTest = ProgramStateTest;

// Adds `count` contacts whose last names sort in the order they are made;
// every third has an attribute.
void addContacts(int count) {
    for (int i = 0; i < count; ++i) {
        std::string last = "Name" + std::to_string(1000 + i);
        std::string phone = std::to_string(5550000 + i);
        std::vector<std::pair<const char*, const char*>> attrs;
        if (i % 3 == 0) {
            attrs.emplace_back("city", "Leeds");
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
    for (int count : {1, 2, 31, 32, 33, 64, 65, 100}) {
        SCOPED_TRACE(std::to_string(count) + " contacts");
        releaseContacts();
        addContacts(count);
        ASSERT_EQ(contactCount(), count);

        EXPECT_EQ(printedBy([] { displayContacts(); }), expectedDisplay());

        feedStdin(std::string(kPath) + "\n");
        EXPECT_EQ(printedBy([] { saveContacts(); }),
                  "Enter the name a file to save to:Contacts saved successfully.\n");
        EXPECT_EQ(fileText(kPath), expectedFile());
        std::remove(kPath);
    }
}

}  // namespace
