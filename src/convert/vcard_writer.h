// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0.
#pragma once

#include <cstdio>

#include "format/records.h"

// Writes `count` contacts as vCard 4.0 cards (CRLF, folded at 75 octets, text
// escapes); false when a write failed.
bool writeVcards(FILE* out, Contact* const* contacts, long count);
// Writes one contact as one vCard 4.0 card, as writeVcards writes each.
void writeVcard(FILE* out, const Contact* contact);
