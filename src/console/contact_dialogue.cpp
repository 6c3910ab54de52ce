// SPDX-License-Identifier: GPL-3.0-or-later
// The contact commands: their entry point, Contacts, and their dialogues,
// entering a contact, searching for one and displaying the list. The list
// itself places, finds and removes contacts.
#include "console/contact_dialogue.h"

#include <cstdio>

#include "console/console_input.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "console/terminal_input.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/output_buffer.h"

namespace {

// Reads one field of a contact being entered into `field`; at the end of input
// the half-entered contact is given up and the program ends.
void readField(Contact* contact, char** field, int length, int numbers) {
    *field = readstring(length, numbers);
    if (*field == nullptr) {
        freeContact(contact);
        endOfInput();
    }
}

// Reads an attribute name into `field`, asking again until the contacts file
// can give it back as the same attribute.
void readAttributeName(Contact* contact, char** field) {
    for (;;) {
        readField(contact, field, kNameLineSize, kDigitsRefused);
        if (attributeNameReadsBack(*field)) {
            return;
        }
        printPromptMore("Invalid attribute name.  Please re-enter: ");
        heapRelease(*field);
        *field = nullptr;  // giving up the contact at the end of input releases it
    }
}

// Asks for attributes into the contact's working array until the user says
// no or the array is full.
void readAttributes(Contact* contact) {
    while (contact->attrsize < kMaxAttributes) {
        printPrompt(kPromptAnswer, "Would you like to enter another attribute? (Y/N)");
        int answer = readYesNoAnswer();
        if (answer == EOF) {
            freeContact(contact);
            endOfInput();
        }
        if (answer != 'Y' && answer != 'y') {
            return;
        }
        attribute* entry = &contact->list[contact->attrsize];
        *entry = attribute{nullptr, nullptr};
        ++contact->attrsize;  // counted at once, so that giving up releases it
        printPrompt(kPromptAttributeName, "Enter the attribute name:\n");
        readAttributeName(contact, &entry->name);
        printPrompt(kPromptValue, "Enter the attribute value:\n");
        readField(contact, &entry->value, kNameLineSize, kDigitsAllowed);
    }
}

// Adds `contact`, or the one the entry dialogue builds when it is null, and
// the list takes it over; false when none was added, its message printed.
bool addTypedOrGiven(Contact* contact) {
    if (contact == nullptr) {
        contact = newContact();
    }
    if (contact == nullptr) {
        return false;  // the dialogue has said why
    }
    return addContact(contact);
}

// Fits the working array to the attributes entered, or drops it when none was.
void fitAttributes(Contact* contact) {
    if (contact->attrsize == 0) {
        heapRelease(contact->list);
        contact->list = nullptr;
        return;
    }
    attribute* fitted = attrAlloc(contact->list, contact->attrsize);
    if (fitted != nullptr) {
        contact->list = fitted;
    }
}

}  // namespace

Contact* newContact() {
    auto* contact = static_cast<Contact*>(heapAllocate(sizeof(Contact)));
    if (contact == nullptr) {
        std::printf("Error allocating memory\n");
        return nullptr;
    }
    *contact = Contact{nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr};
    // Without its working array the entry still takes the three fields, but
    // asks for no attribute.
    contact->list = attrAlloc(nullptr, kMaxAttributes);
    std::printf("Please enter a Contact to add:\n");
    printPrompt(kPromptLastName, "Please enter the last name:\n");
    readField(contact, &contact->last, kNameLineSize, kDigitsRefused);
    printPrompt(kPromptFirstName, "Please enter the first name:\n");
    readField(contact, &contact->first, kNameLineSize, kDigitsRefused);
    printPrompt(kPromptPhone, "Please enter the phone number (no dashes or spaces):\n");
    readField(contact, &contact->phone, kPhoneLineSize, kDigitsAllowed);
    if (contact->list != nullptr) {
        readAttributes(contact);
    }
    fitAttributes(contact);
    return contact;
}

void Contacts(int flag, Contact* temp) {
    switch (flag) {
        case kAddContact:
            addTypedOrGiven(temp);
            break;
        case kRemoveContact:
            removeContact();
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

void searchContacts() {
    printPrompt(kPromptFindName, "Enter the last name of the Contact you wish to find:");
    Contact* match = findTypedContact();
    if (editHead(nullptr, kHeadGet) == nullptr) {
        std::printf("The list is empty.\n");
    } else if (match != nullptr) {
        std::printf("Contact found:\n");
        displayContact(match);
    } else {
        std::printf("Contact not found.\n");
    }
}

namespace {

// Adds one line "label: text\n" to the output buffer.
void displayLine(const char* label, const char* text) {
    putTexts(label, ": ", text, "\n");
}

// The labels of a contact's three fixed lines, each led by the newline that
// ends the line before (the first: the empty line before a contact).
constexpr char kLastLabel[] = "\nLast Name: ";
constexpr char kFirstLabel[] = "\nFirst Name: ";
constexpr char kPhoneLabel[] = "\nPhone Number: ";

// Adds a contact's lines, after an empty one, to the output buffer.
void gatherContact(const Contact* ptr) {
    putTexts(kLastLabel, ptr->last, kFirstLabel, ptr->first, kPhoneLabel, ptr->phone, "\n");
    for (int i = 0; i < ptr->attrsize; ++i) {
        displayLine(ptr->list[i].name, ptr->list[i].value);
    }
}

}  // namespace

void displayContact(Contact* ptr) {
    beginOutput(stdout);
    gatherContact(ptr);
    endOutput();
}

void displayContacts() {
    Contact* contact = editHead(nullptr, kHeadGet);
    if (contact == nullptr) {
        std::printf("The list is empty\n");
        return;
    }
    // The whole list goes through the output buffer: a long list costs a
    // few large writes.
    beginOutput(stdout);
    visitContacts(gatherContact);
    endOutput();
    std::printf("\n");
}
