// SPDX-License-Identifier: GPL-3.0-or-later
// Reading vCard 2.1, 3.0 and 4.0 into contacts.
#pragma once

#include <cstdio>

#include "format/contacts_file_reader.h"

// How a read of a whole input ended.
enum class ReadResult {
    kRead,        // the input was read to its end
    kNoContacts,  // nothing of the format was found (no BEGIN:VCARD, no header row)
    kReadError,   // the input could not be read
    kNoMemory     // memory ran out; its message has been printed
};

// Reads every card of `in` into `batch` (empty at the call), in input order,
// reporting each field that does not fit (see convert.h); the caller owns
// the batch either way.
ReadResult readVcards(FILE* in, ContactBatch* batch);
