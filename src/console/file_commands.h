// SPDX-License-Identifier: GPL-3.0-or-later
// The L and V commands: loading a contacts file into the list and saving the
// list to one.
#pragma once

#include <cstdio>

// Asks for a file name and adds the contacts read from it to the list.
void loadContacts();
// Adds the contacts of the file `filename` to the list, as loadContacts does once it has the name.
void loadContactsFrom(const char* filename);
// Reads an open contacts file to its end or its first fault, adding its
// contacts to the list and reporting the outcome; the caller closes the file.
void readContactsFile(FILE* data);
// Asks for a file name and writes the whole list there; 1 when the file was
// written and closed whole, 0 after an error message.
int saveContacts();
// Writes the whole list to `path` through the save's own replacement,
// printing nothing; true when the file holds the list whole.
bool writeListTo(const char* path);
