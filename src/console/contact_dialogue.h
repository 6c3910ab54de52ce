// SPDX-License-Identifier: GPL-3.0-or-later
// The contact commands and their dialogues: entry, search and display.
#pragma once

#include "format/records.h"

// Operation codes of Contacts.
constexpr int kAddContact = 0;
constexpr int kRemoveContact = 1;
constexpr int kSearchContacts = 2;
constexpr int kDisplayContacts = 3;

// The contact commands: add `temp` (or a contact typed in when it is null),
// remove, search or display, by `flag`. The list takes over an added contact.
void Contacts(int flag, Contact* temp);
// Runs the entry dialogue; the new unlinked contact, or null when none was
// built (no memory, or the reads stopped: see inputStopped).
Contact* newContact();
// Asks for a last name and shows the first contact bearing it.
void searchContacts();
// Prints one contact.
void displayContact(Contact* ptr);
// Prints every contact in list order.
void displayContacts();
