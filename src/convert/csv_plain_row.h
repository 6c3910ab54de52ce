// SPDX-License-Identifier: GPL-3.0-or-later
// A row of the plain CSV's own header made a contact straight from its
// cells, and the cells past a header's last column that every row reports.
#pragma once

#include "convert/convert.h"
#include "convert/csv_row.h"

// Gives the draft the row's three fields (its first three cells), then an
// attribute of the header's name for each other cell that holds text, in
// column order, then reports the cells past the header; false when memory
// ran out.
bool convertPlainRow(const RowBuild& build, ContactDraft* draft);
// Reports the non-empty cells past the header's last column.
void reportExtraCells(const RowBuild& build, const ContactDraft* draft);
