// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0.
#pragma once

#include <cstdio>

#include "convert/convert.h"
#include "format/records.h"

// Writes `count` contacts as vCard 4.0 cards (CRLF, folded at 75 octets, text
// escapes), as a FormatWriter (see convert.h); it needs no memory.
bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress);
// Writes one contact as one vCard 4.0 card, as writeVcards writes each.
void writeVcard(FILE* out, const Contact* contact);
