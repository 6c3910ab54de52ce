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
// Writes `count` contacts as Google Contacts imports them, as a FormatWriter.
bool writeGoogleCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress);
// Writes `count` contacts as Outlook imports them, as a FormatWriter.
bool writeOutlookCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress);

// Writes one cell, quoted when it holds a comma, a semicolon, a tab, a quote,
// CR or LF, or begins or ends with a blank or a tab.
void writeCsvCell(FILE* out, const char* text);
// Writes one row of `columns` cells and its CRLF.
void writeCsvRow(FILE* out, const char* const* cells, long columns);
