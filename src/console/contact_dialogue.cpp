// SPDX-License-Identifier: GPL-3.0-or-later
// The contact commands: their entry point, Contacts, and their dialogues,
// entering a contact, searching for one and displaying the list. The list
// itself places, finds and removes contacts.
#include "console/contact_dialogue.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/console_input.h"
#include "console/contact_list.h"
#include "console/screen_text.h"
#include "console/terminal_input.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/output_buffer.h"

namespace {

// Reads one field of a contact being entered into `field`; false when the
// reads stopped, the half-entered contact then released.
bool readField(Contact* contact, char** field, int length, int numbers) {
    *field = readstring(length, numbers);
    if (*field != nullptr) {
        return true;
    }
    freeContact(contact);
    return false;
}

// Reads an attribute name into `field`, asking again until the contacts file
// can give it back as the same attribute; false as readField.
bool readAttributeName(Contact* contact, char** field) {
    for (;;) {
        if (!readField(contact, field, kNameLineSize, kDigitsRefused)) {
            return false;
        }
        if (attributeNameReadsBack(*field)) {
            return true;
        }
        printPromptMore("Invalid attribute name.  Please re-enter: ");
        heapRelease(*field);
        *field = nullptr;  // giving up the contact when the reads stop releases it
    }
}

// Asks for attributes into the contact's working array until the user says
// no or the array is full; false as readField.
bool readAttributes(Contact* contact) {
    while (contact->attrsize < kMaxAttributes) {
        printPrompt(kPromptAnswer, "Would you like to enter another attribute? (Y/N)");
        int answer = readYesNoAnswer();
        if (answer == EOF) {
            freeContact(contact);
            return false;
        }
        if (answer != 'Y' && answer != 'y') {
            return true;
        }
        attribute* entry = &contact->list[contact->attrsize];
        *entry = attribute{nullptr, nullptr};
        ++contact->attrsize;  // counted at once, so that giving up releases it
        printPrompt(kPromptAttributeName, "Enter the attribute name:\n");
        if (!readAttributeName(contact, &entry->name)) {
            return false;
        }
        printPrompt(kPromptValue, "Enter the attribute value:\n");
        if (!readField(contact, &entry->value, kNameLineSize, kDigitsAllowed)) {
            return false;
        }
    }
    return true;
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
    if (!readField(contact, &contact->last, kNameLineSize, kDigitsRefused)) {
        return nullptr;
    }
    printPrompt(kPromptFirstName, "Please enter the first name:\n");
    if (!readField(contact, &contact->first, kNameLineSize, kDigitsRefused)) {
        return nullptr;
    }
    printPrompt(kPromptPhone, "Please enter the phone number (no dashes or spaces):\n");
    if (!readField(contact, &contact->phone, kPhoneLineSize, kDigitsAllowed)) {
        return nullptr;
    }
    if (contact->list != nullptr && !readAttributes(contact)) {
        return nullptr;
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
    bool named = false;
    Contact* match = findTypedContact(&named);
    if (!named) {
        return;
    }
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

// Adds the bytes of a text to the output buffer as a terminal shows them
// (see screen_text.h), a piece at a time.
void putShown(const char* text) {
    constexpr std::size_t kPiece = 64;  // bytes shown at a time, one more to keep a pair whole
    char shown[kPiece + 1];
    std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length;) {
        std::size_t take = length - i < kPiece ? length - i : kPiece;
        if (i + take < length && shownLength(text + i + take - 1, 2) == 1) {
            ++take;  // a C1 control's two bytes are shown together
        }
        char* end = copyShown(shown, text + i, take);
        putBytes(shown, static_cast<std::size_t>(end - shown));
        i += take;
    }
}

// Adds one line "label: text\n" to the output buffer.
void displayLine(const char* label, const char* text) {
    if (!screenOutput()) {
        putTexts(label, ": ", text, "\n");
        return;
    }
    putShown(label);
    putTexts(": ");
    putShown(text);
    putTexts("\n");
}

// The labels of a contact's three fixed lines, each led by the newline that
// ends the line before (the first: the empty line before a contact).
constexpr char kLastLabel[] = "\nLast Name: ";
constexpr char kFirstLabel[] = "\nFirst Name: ";
constexpr char kPhoneLabel[] = "\nPhone Number: ";

constexpr char kAttributeLabelEnd[] = ": ";
constexpr char kLineEnd[] = "\n";
constexpr std::size_t kFixedLabels =
    sizeof kLastLabel + sizeof kFirstLabel + sizeof kPhoneLabel + sizeof kLineEnd - 4;
constexpr std::size_t kAttributeLabels = sizeof kAttributeLabelEnd + sizeof kLineEnd - 2;

// Copies a contact's lines, whose texts `lengths` measured, to `at`; as
// copyElement in the contacts file's writer, short texts go in as one wide
// move where that is allowed (`wide`).
template <bool wide>
void copyContactLines(char* at, const Contact* ptr, const ContactTextLengths& lengths) {
    using outputtext::append;
    using outputtext::appendText;
    at = append(at, kLastLabel);
    at = appendText<wide>(at, ptr->last, lengths.fixed[kLastNameField]);
    at = append(at, kFirstLabel);
    at = appendText<wide>(at, ptr->first, lengths.fixed[kFirstNameField]);
    at = append(at, kPhoneLabel);
    at = appendText<wide>(at, ptr->phone, lengths.fixed[kPhoneField]);
    at = append(at, kLineEnd);
    for (int i = 0; i < ptr->attrsize; ++i) {
        at = appendText<wide>(at, ptr->list[i].name, lengths.names[i]);
        at = append(at, kAttributeLabelEnd);
        at = appendText<wide>(at, ptr->list[i].value, lengths.values[i]);
        at = append(at, kLineEnd);
    }
}

// Adds a contact's lines, every byte as it is, in one piece: each text's
// length is found once and the room of all the lines is taken at once, so
// that a long listing costs a search for each text's end and a copy of it,
// not a look at the buffer for every line. False when the lines are too
// long for the buffer, or the contact holds more attributes than it may.
bool gatherContactAtOnce(const Contact* ptr) {
    ContactTextLengths lengths;
    if (!measureContactTexts(ptr, &lengths)) {
        return false;
    }
    std::size_t total =
        kFixedLabels + lengths.sum + static_cast<std::size_t>(ptr->attrsize) * kAttributeLabels;
    char* at = takeRoom(total);
    if (at == nullptr) {
        return false;
    }
    if (outputtext::readsPastTextsAllowed()) {
        copyContactLines<true>(at, ptr, lengths);
    } else {
        copyContactLines<false>(at, ptr, lengths);
    }
    return true;
}

// Adds a contact's lines, after an empty one, to the output buffer.
void gatherContact(const Contact* ptr) {
    if (!screenOutput()) {
        if (gatherContactAtOnce(ptr)) {
            return;
        }
        putTexts(kLastLabel, ptr->last, kFirstLabel, ptr->first, kPhoneLabel, ptr->phone, "\n");
    } else {
        putTexts(kLastLabel);
        putShown(ptr->last);
        putTexts(kFirstLabel);
        putShown(ptr->first);
        putTexts(kPhoneLabel);
        putShown(ptr->phone);
        putTexts("\n");
    }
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
