// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file.
#pragma once

#include <cstddef>
#include <cstdio>

#include "format/contacts_file_vocabulary.h"  // the rules of what reads back
#include "format/records.h"

// The lengths of a contact's texts, each found once.
struct ContactTextLengths {
    std::size_t fixed[kFixedFieldCount];  // by kLastNameField, kFirstNameField, kPhoneField
    std::size_t names[kMaxAttributes];    // each attribute's name
    std::size_t values[kMaxAttributes];   // each attribute's value
    std::size_t sum;                      // the lengths of all of them
};

// Measures the texts of `temp` into `lengths`; false when it holds more
// attributes than a contact may, which a writer then takes a line at a time.
bool measureContactTexts(const Contact* temp, ContactTextLengths* lengths);
// Writes the element of one contact to an open file.
void printContact(Contact* temp, FILE* ptr);
// Starts a contacts file on `out`: the output buffer and the list's opening tag.
void beginContactsFile(FILE* out);
// Adds one contact's element to the file begun.
void writeContactElement(const Contact* temp);
// Ends the file begun with the list's closing tag; false when a write failed.
bool endContactsFile(FILE* out);
// Writes a whole contacts file of `count` contacts in array order, as the save
// writes the list, telling `written` (when not null) how many are out so far;
// false when a write failed.
bool writeContactArray(FILE* out, Contact* const* contacts, long count,
                       void (*written)(long count));
