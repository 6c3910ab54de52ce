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
// Whether the reader gives a written attribute named `name` back as the same
// attribute: not empty, no '>', not beginning with '/', and no fixed
// element's name.
bool attributeNameReadsBack(const char* name);
// Whether the reader gives a written text back unchanged: no '<' in it.
bool textReadsBack(const char* text);
