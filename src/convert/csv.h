// SPDX-License-Identifier: GPL-3.0-or-later
// Reading contacts from CSV (RFC 4180) and writing them as CSV.
#pragma once

#include <cstdio>

#include "convert/vcard_reader.h"
#include "format/contacts_file_reader.h"

// Reads the header row and every row of `in` into `batch` (empty at the
// call), in input order, reporting each field that does not fit (see
// convert.h); the caller owns the batch either way.
ReadResult readCsv(FILE* in, ContactBatch* batch);
// Writes `count` contacts as CSV: the header lastname,firstname,phone and one
// column per attribute name and occurrence; false when a write failed or
// memory ran out (after its message).
bool writeCsv(FILE* out, Contact* const* contacts, long count);
