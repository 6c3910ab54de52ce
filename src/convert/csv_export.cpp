// SPDX-License-Identifier: GPL-3.0-or-later
// What the Google and Outlook writers share.
#include "convert/csv_export.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "convert/csv_aliases.h"
#include "convert/csv_columns.h"
#include "format/heap.h"

namespace {

// The labels Google and Outlook show for vCard's types; any other type is
// written as it is.
struct TypeLabel {
    const char* type;
    const char* label;
};

constexpr TypeLabel kTypeLabels[] = {
    {"cell", "Mobile"},        {"work,cell", "Work Mobile"},
    {"home,fax", "Home Fax"},  {"work,fax", "Work Fax"},
    {"fax", "Other Fax"},      {"", "Other"},
    {"homepage", "Home Page"}, {"home", "Home"},
    {"work", "Work"},          {"main", "Main"},
    {"pager", "Pager"},
};

}  // namespace

bool beginExportRow(ExportRow* row, long columns) {
    *row = ExportRow{nullptr, nullptr, columns, ByteBuffer{nullptr, 0, 0}};
    auto count = static_cast<std::size_t>(columns);
    row->cells = static_cast<const char**>(heapAllocate(sizeof(const char*) * (count + 1)));
    row->builtAt = static_cast<long*>(heapAllocate(sizeof(long) * (count + 1)));
    if (row->cells == nullptr || row->builtAt == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    clearExportRow(row);
    return true;
}

void clearExportRow(ExportRow* row) {
    for (long i = 0; i < row->columns; ++i) {
        row->cells[i] = "";
        row->builtAt[i] = 0;
    }
    row->built.length = 0;
}

bool setBuiltCell(ExportRow* row, long column, const char* first, const char* between,
                  const char* second) {
    auto at = static_cast<long>(row->built.length);
    if (!appendText(&row->built, first) || !appendText(&row->built, between) ||
        !appendText(&row->built, second) || !appendByte(&row->built, '\0')) {
        return false;
    }
    row->builtAt[column] = at + 1;
    return true;
}

void writeExportRow(FILE* out, ExportRow* row) {
    for (long i = 0; i < row->columns; ++i) {
        if (row->builtAt[i] > 0) {
            row->cells[i] = row->built.bytes + row->builtAt[i] - 1;
        }
    }
    writeCsvRow(out, row->cells, row->columns);
}

void releaseExportRow(ExportRow* row) {
    heapRelease(row->cells);
    heapRelease(row->builtAt);
    releaseBytes(&row->built);
    *row = ExportRow{};
}

std::size_t baseLengthOf(const char* name) {
    const char* blank = std::strchr(name, ' ');
    return blank == nullptr ? std::strlen(name) : static_cast<std::size_t>(blank - name);
}

bool hasBase(const char* name, const char* base) {
    std::size_t length = std::strlen(base);
    return std::strncmp(name, base, length) == 0 && (name[length] == '\0' || name[length] == ' ');
}

bool labelOfType(const char* type, char* label, std::size_t size) {
    const char* text = type;
    for (const TypeLabel& known : kTypeLabels) {
        if (std::strcmp(type, known.type) == 0) {
            text = known.label;
            break;
        }
    }
    if (std::strlen(text) + 1 > size) {
        return false;
    }
    std::strcpy(label, text);
    char back[kTypeSize];
    bool preferred = labelType(label, std::strlen(label), back, sizeof back);
    return !preferred && std::strcmp(back, type) == 0;
}
