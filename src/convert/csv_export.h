// SPDX-License-Identifier: GPL-3.0-or-later
// What the Google and Outlook writers share: a row of cells, some of them
// texts built for it, and the labels that stand for a vocabulary's types.
#pragma once

#include <cstddef>
#include <cstdio>

#include "convert/byte_buffer.h"

// One row being built.
struct ExportRow {
    const char** cells;  // heap array of `columns`: each cell's text
    long* builtAt;       // heap array: 1 + the cell's offset in `built`, or 0 for `cells`
    long columns;
    ByteBuffer built;  // texts made for this row, each with its NUL
};

// Makes room for a row of `columns` cells; false after the message of a
// failed allocation.
bool beginExportRow(ExportRow* row, long columns);
// Empties every cell.
void clearExportRow(ExportRow* row);
// Sets a cell to `first`, `between` and `second` one after another; false
// when memory ran out.
bool setBuiltCell(ExportRow* row, long column, const char* first, const char* between,
                  const char* second);
// Writes the row; false when memory ran out earlier.
void writeExportRow(FILE* out, ExportRow* row);
// Releases the row's blocks.
void releaseExportRow(ExportRow* row);

// The length of a name before its types (before its first blank).
std::size_t baseLengthOf(const char* name);
// Whether `name` is `base` followed by nothing or a blank and types.
bool hasBase(const char* name, const char* base);
// The label a type is written as ("cell" is "Mobile"), in `label` of `size`
// bytes; whether reading that label gives the type back.
bool labelOfType(const char* type, char* label, std::size_t size);
