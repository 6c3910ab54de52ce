// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0, 3.0 or 2.1.
#pragma once

#include <cstdio>

#include "convert/convert.h"
#include "convert/vocabulary.h"
#include "format/records.h"

// Sets the version the cards are written in; 4.0 until it is called.
void setVcardVersion(VcardVersion version);
// Which of a contact's uid attributes (in any case) are written as the
// card's UID, the others as X-CONTACTS.
enum class UidLines {
    kAll,    // every one, as until setUidLines is called
    kFirst,  // only the first non-empty one named exactly uid (firstUidAttribute)
    kNone,   // none, for a writer that gives the card its UID itself
};
// Sets which uid attributes are written as UID; the setting before.
UidLines setUidLines(UidLines lines);
// A contact's first non-empty attribute named exactly uid, or null.
const attribute* firstUidAttribute(const Contact* contact);
// Writes `count` contacts as cards of the version set (CRLF; 4.0 and 3.0
// folded at 75 octets), as a FormatWriter (see convert.h); it needs no memory.
bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress);
// Writes one contact as one card of the version set, as writeVcards writes
// each; see ferror.
void writeVcard(FILE* out, const Contact* contact);
