// SPDX-License-Identifier: GPL-3.0-or-later
// The contact and attribute records and the heap blocks they are made of.
#pragma once

#include "format/contacts_file_vocabulary.h"  // kMaxAttributes

// One extra name/value pair of a contact, held by value in its contact's array.
struct attribute {
    char* name;   // the attribute's name; owned by the contact
    char* value;  // the attribute's value; owned by the contact
};

// One contact. It owns its three texts, its attribute array and the texts of
// every entry; `next` and `previous` own nothing.
struct Contact {
    char* first;        // first name
    char* last;         // last name: the key of the list's order
    char* phone;        // phone number, kept as text
    int attrsize;       // number of entries in `list`, 0 to kMaxAttributes
    attribute* list;    // the attributes in entry order; null exactly when attrsize is 0
    Contact* next;      // following contact in the list, null for the last
    Contact* previous;  // preceding contact in the list, null for the first
};

// Builds an unlinked contact that takes over the texts and the array it is
// given; null after "Error allocating memory\n", and they stay the caller's.
Contact* createContact(char* frst, char* lst, char* phn, attribute* data, int num);
// Releases a contact, unlinked first by the caller, with everything it owns.
void freeContact(Contact* ptr);
// Releases the name and the value of one attribute entry (not the entry).
void freeAttributes(attribute* ptr);
// Allocates (from null) or resizes an attribute array to `size` entries; null
// after "Error allocating memory.\n", with `attr` left as it was.
attribute* attrAlloc(attribute* attr, int size);
// Allocates (from null) or resizes a text buffer to `size` bytes; null after
// "Error Allocating memory\n", with `str` left as it was.
char* strAlloc(char* str, int size);
