// SPDX-License-Identifier: GPL-3.0-or-later
// Reading contacts from CSV (RFC 4180) and writing them as CSV.
#pragma once

#include <cstdio>

#include "convert/convert.h"
#include "format/contacts_file_reader.h"

// Reads the header row and every row of `in` into `batch`, as a
// FormatReader (see convert.h).
ReadResult readCsv(FILE* in, ContactBatch* batch, ProgressReport progress);
// Writes `count` contacts as CSV, as a FormatWriter: the header
// lastname,firstname,phone and one column per attribute name and occurrence.
bool writeCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress);
