// SPDX-License-Identifier: GPL-3.0-or-later
// A contact being built, from a contacts file's elements or another format's
// fields, and the one place where it becomes a Contact.
#pragma once

#include "format/contacts_file_vocabulary.h"
#include "format/records.h"

// What a contact has been given so far. It owns every text in it until
// finishDraft hands them to the contact. Only `fields` and `attrcount` need
// a value at the start: the entries are written as they come.
struct ContactDraft {
    char* fields[kFixedFieldCount];   // last name, first name, phone; null until given
    attribute attrs[kMaxAttributes];  // the attributes, in the order given
    int attrcount;                    // entries filled
};

// Builds the contact, taking over the draft's texts (a field never given gets
// the empty text) and leaving the draft empty; null after the message of a
// failed allocation, with everything the draft held released.
Contact* finishDraft(ContactDraft* draft);
// Releases what the draft holds and leaves it empty.
void abandonDraft(ContactDraft* draft);
