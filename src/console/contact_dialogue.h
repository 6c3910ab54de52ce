// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogues of the contact commands: entry, search and display.
#pragma once

#include "format/records.h"

// Runs the entry dialogue; the new unlinked contact, or null when none was built.
Contact* newContact();
// Asks for a last name and shows the first contact bearing it.
void searchContacts();
// Prints one contact.
void displayContact(Contact* ptr);
// Prints every contact in list order.
void displayContacts();
