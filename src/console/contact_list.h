// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered contact list: contacts kept in ascending order of last name.
// It owns every contact in it and knows neither the commands nor their
// dialogues: its one question is removeContact's last name.
#pragma once

#include "format/records.h"

// Operation codes of editHead.
constexpr int kHeadMakeOnly = 0;     // ptr becomes the only contact
constexpr int kHeadPushFront = 1;    // ptr goes in front of the first contact
constexpr int kHeadLinkSecond = 2;   // only the first contact's next becomes ptr
constexpr int kHeadRemoveFirst = 3;  // the first contact is unlinked and released (ptr null)
constexpr int kHeadGet = 4;          // hands back the first contact

// Links `contact` in front of the contacts of its last name and takes it over;
// false after "Error allocating memory\n" when the index could not grow, the
// contact released.
bool addContact(Contact* contact);
// The keeper of the list's first contact; see the kHead codes.
Contact* editHead(Contact* ptr, int x);
// Asks for a last name and removes the first contact bearing it; 1 if removed.
int removeContact();
// The first contact in list order whose last name is `last`, or null.
Contact* findContact(const char* last);
// Reads a last name at the console; the first contact bearing it, or null.
// `*named` is false when no name was read: the reads stopped.
Contact* findTypedContact(bool* named);
// Adds a batch it takes over, each last name's in batch order before the list's; 1 if all
// added. The array stays the caller's, its entries written over in the order added.
int addContacts(Contact** contacts, int count);
// The number of contacts in the list.
int contactCount();
// Releases every contact and leaves the list empty, as at start.
void releaseContacts();
// Calls `visit` on every contact in list order; `visit` leaves the list as it is.
void visitContacts(void (*visit)(const Contact* contact));
