// The contacts file: saving the whole list and loading a file into it.
#pragma once

#include <cstdio>

#include "Contact.h"

// Asks for a file name and writes the whole list there; 1 when the file was
// written and closed whole, 0 after an error message.
int saveContacts();
// Writes the element of one contact to an open file.
void printContact(Contact* temp, FILE* ptr);
// Asks for a file name and adds the contacts read from it to the list.
void loadContacts();
// Reads an open contacts file to its end or its first fault, adding its
// contacts to the list and reporting the outcome; the caller closes the file.
void readContactsFile(FILE* data);
// Checks the root element; 1 when it is "contacts" and its entry is pushed.
int testRoot(FILE* ptr);
// Reads one tag between contacts: 1 a contact follows, 0 the list's end, -1 a fault.
int testTag(FILE* ptr);
// Reads one contact element after its opening tag; the new contact, or null.
Contact* getContact(FILE* ptr);
