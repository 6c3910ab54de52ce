// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0, 3.0 or 2.1.
#pragma once

#include <cstdio>

#include "convert/convert.h"
#include "convert/vocabulary.h"
#include "format/records.h"

// Sets the version the cards are written in; 4.0 until it is called.
void setVcardVersion(VcardVersion version);
// Sets whether a uid attribute (in any case) is written as the card's UID,
// as it is until this is called, or as X-CONTACTS, for a writer that gives
// a card its one UID itself; the setting before.
bool setUidAsProperty(bool asProperty);
// Writes `count` contacts as cards of the version set (CRLF; 4.0 and 3.0
// folded at 75 octets), as a FormatWriter (see convert.h); it needs no memory.
bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress);
// Writes one contact as one card of the version set, as writeVcards writes
// each; see ferror.
void writeVcard(FILE* out, const Contact* contact);
