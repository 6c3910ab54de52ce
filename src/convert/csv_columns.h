// SPDX-License-Identifier: GPL-3.0-or-later
// What each column of a CSV header holds: the header names of the plain
// CSV, of Google Contacts (older and current), Outlook and Thunderbird,
// matched to the fixed fields and the attribute vocabulary.
#pragma once

#include <cstddef>

#include "convert/csv_aliases.h"
#include "convert/csv_records.h"

// Cells that belong together: a Google "E-mail 1 - …" pair, an address's
// parts, an organization's name and unit.
struct CsvGroup {
    const char* base;  // the attribute's name before its types: "email", "address"
    const char* type;  // the types of a group without a label column ("home"), or ""
    bool phone;        // its values are phones
    int number;        // the N of a numbered Google group, or -1
    int kind;          // which numbered kind, to pair a label with its value
    int label;         // the column of its label, or -1
};

// A header's columns and groups.
struct CsvColumns {
    CsvColumn* columns;  // one per header cell; heap block
    int count;
    CsvGroup* groups;  // heap block
    int groupCount;
    int groupRoom;
    int* partOrder;  // the kPart columns by group, then part, then column; heap block
    int partCount;
    bool* namesPass;  // exact: for each column, whether its header cell passes as an
                      // attribute's name (attributeNamePasses); heap block
    bool exact;       // it begins lastname,firstname,phone: those columns, no aliases
    bool known;       // some column names a name, a phone or an e-mail
};

// Classifies every cell of `header`; false after the message of a failed
// allocation.
bool classifyColumns(const CsvRecord& header, CsvColumns* columns);
// Releases what classifyColumns took.
void releaseColumns(CsvColumns* columns);
