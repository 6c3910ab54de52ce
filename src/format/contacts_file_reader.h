// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the contacts file into a batch of contacts, in file order.
#pragma once

#include <cstdio>

#include "format/contacts_file_vocabulary.h"
#include "format/records.h"

// The contacts read from one file, in file order.
struct ContactBatch {
    Contact** contacts;  // heap array of `room` entries, null until the first contact
    int count;           // contacts read
    int room;            // entries the array has room for
};

// Reads an open contacts file to its end or its first fault into `batch`
// (empty at the call), in file order, printing the fault's message; true when
// the list's closing tag was reached. The caller owns the batch and its
// contacts either way (see releaseContactBatch).
bool readContactBatch(FILE* data, ContactBatch* batch);
// Appends a contact to `batch`, which takes it over; false, with the contact
// released, after "Error allocating memory\n" when the batch cannot grow.
bool keepContact(ContactBatch* batch, Contact* contact);
// Releases a batch's contacts and array and leaves it empty.
void releaseContactBatch(ContactBatch* batch);
// Checks the root element; 1 when it is "contacts" and its entry is pushed.
int testRoot(FILE* ptr);
// Reads one tag between contacts: 1 a contact follows, 0 the list's end, -1 a fault.
int testTag(FILE* ptr);
// Reads one contact element after its opening tag; the new contact, or null.
Contact* getContact(FILE* ptr);
// Reads one element text, up to the next '<', of at most `length` - 1
// characters; `length` is at most kFileTextSize. Null after its message (over
// the limit, end of file, read error, no memory).
char* freadstring(int length, FILE* stream);
