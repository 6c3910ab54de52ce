// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file.
#pragma once

#include <cstdio>

#include "format/contacts_file_vocabulary.h"  // the rules of what reads back
#include "format/records.h"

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
