// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file.
#pragma once

#include <cstdio>

#include "records.h"

// Asks for a file name and writes the whole list there; 1 when the file was
// written and closed whole, 0 after an error message.
int saveContacts();
// Writes the element of one contact to an open file.
void printContact(Contact* temp, FILE* ptr);
// Writes a whole contacts file of `count` contacts in array order, as the save
// writes the list, telling `written` (when not null) how many are out so far;
// false when a write failed.
bool writeContactArray(FILE* out, Contact* const* contacts, long count,
                       void (*written)(long count));
// Whether the reader gives a written attribute named `name` back as the same
// attribute: not empty, no '>', not beginning with '/', and no fixed
// element's name.
bool attributeNameReadsBack(const char* name);
// Whether the reader gives a written text back unchanged: no '<' in it.
bool textReadsBack(const char* text);
