// SPDX-License-Identifier: GPL-3.0-or-later
// The plain CSV's rows, each made a contact straight from its cells. Its
// columns need none of an exporter's joins, choices or order, and making
// every cell an entry first (then reading the entries back) was a quarter of
// the work of such a row.
#include "convert/csv_plain_row.h"

#include <algorithm>
#include <cstdio>

#include "format/contacts_file_vocabulary.h"

bool convertPlainRow(const RowBuild& build, ContactDraft* draft) {
    const CsvRecord& row = *build.row;
    const CsvRecord& header = *build.header;
    // A field whose cell the row lacks is empty, on the line the row starts.
    for (int field = 0; field < kFixedFieldCount; ++field) {
        bool held = field < row.count;
        const CsvCell& cell = row.cells[held ? field : 0];
        if (!draftField(draft, field, held ? cellBytes(row, field) : "", held ? cell.length : 0,
                        cell.line)) {
            return false;
        }
    }
    // The bounds and the cells are read once: the draft written below could
    // otherwise be taken to change them, and most of a wide row's cells are
    // empty, so the loop itself is much of the work.
    const int columns = std::min(row.count, header.count);
    const CsvCell* cells = row.cells;
    const bool* namesPass = build.columns->namesPass;
    for (int column = kFixedFieldCount; column < columns; ++column) {
        if (cells[column].length == 0) {
            continue;
        }
        const char* name = cellBytes(header, column);
        std::size_t length = header.cells[column].length;
        const char* value = cellBytes(row, column);
        long line = cells[column].line;
        // A name that passed when the header was read is not looked at again.
        if (!(namesPass[column]
                  ? draftPassedAttribute(draft, name, length, value, cells[column].length, line)
                  : draftAttribute(draft, name, length, value, cells[column].length, line))) {
            return false;
        }
    }
    reportExtraCells(build, draft);
    return true;
}

void reportExtraCells(const RowBuild& build, const ContactDraft* draft) {
    char field[sizeof "cell " + sizeof(long) * 3];
    for (int column = build.header->count; column < build.row->count; ++column) {
        if (build.row->cells[column].length == 0) {
            continue;
        }
        int length = std::snprintf(field, sizeof field, "cell %d", column + 1);
        reportField(draft, build.row->cells[column].line, field, static_cast<std::size_t>(length),
                    FieldReason::kExtraCell, 0);
    }
}
