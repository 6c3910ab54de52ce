// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CSV into contacts: records with quoted fields, the header's
// columns matched to the fixed fields, and each row made a contact.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "convert/byte_buffer.h"
#include "convert/convert.h"
#include "convert/csv.h"
#include "format/heap.h"

namespace {

constexpr int kFirstCellRoom = 16;      // cells a record first has room for
constexpr int kAttributeColumn = -1;    // a column whose cells become attributes
constexpr std::size_t kAliasSize = 32;  // longest header name compared with the aliases, with NUL
constexpr int kPendingBytes = 3;        // bytes read ahead at most (a byte-order mark)
constexpr int kMarkFirst = 0xef;        // the UTF-8 byte-order mark, byte by byte
constexpr int kMarkSecond = 0xbb;
constexpr int kMarkThird = 0xbf;

// The bytes of a CSV input, with a few read ahead.
struct CsvInput {
    FILE* in;                    // the input
    int pending[kPendingBytes];  // bytes read ahead, the next one last
    int pendingCount;            // how many
    long line;                   // the current physical line, from 1
};

// One cell of a record.
struct CsvCell {
    std::size_t offset;  // where its bytes start in the record's text
    std::size_t length;  // its bytes
    long line;           // the line it starts on
};

// One record: its cells' bytes one after another.
struct CsvRecord {
    ByteBuffer text;  // the cells' bytes
    CsvCell* cells;   // heap array of `room` entries
    int count;        // cells in the record
    int room;         // entries `cells` has room for
};

// What the header says of each column.
struct CsvHeader {
    CsvRecord names;  // the header row itself
    int* roles;       // per column: the fixed field it may fill, or kAttributeColumn
    bool exact;       // it begins lastname,firstname,phone: those columns, no aliases
};

// The header names of each fixed field, compared after normalizing.
constexpr const char* kLastNameAliases[] = {kLastNameElement, "familyname", "surname"};
constexpr const char* kFirstNameAliases[] = {kFirstNameElement, "givenname"};
constexpr const char* kPhoneAliases[] = {
    kPhoneElement, "phonenumber", "mobile",        "mobilephone",  "cell",       "cellphone",
    "telephone",   "homephone",   "businessphone", "primaryphone", "phone1value"};

int nextByte(CsvInput& input) {
    if (input.pendingCount > 0) {
        return input.pending[--input.pendingCount];
    }
    return getc_unlocked(input.in);
}

void pushBack(CsvInput& input, int c) {
    input.pending[input.pendingCount++] = c;
}

// Skips a UTF-8 byte-order mark at the very start.
void skipByteOrderMark(CsvInput& input) {
    int first = nextByte(input);
    if (first != kMarkFirst) {
        pushBack(input, first);
        return;
    }
    int second = nextByte(input);
    if (second != kMarkSecond) {
        pushBack(input, second);
        pushBack(input, first);
        return;
    }
    int third = nextByte(input);
    if (third != kMarkThird) {
        pushBack(input, third);
        pushBack(input, second);
        pushBack(input, first);
    }
}

bool startCell(CsvRecord& record, long line) {
    if (record.count == record.room) {
        int room = record.room == 0 ? kFirstCellRoom : record.room * 2;
        void* grown = heapResize(record.cells, sizeof(CsvCell) * static_cast<std::size_t>(room));
        if (grown == nullptr) {
            reportMessage("Error allocating memory");
            return false;
        }
        record.cells = static_cast<CsvCell*>(grown);
        record.room = room;
    }
    record.cells[record.count++] = CsvCell{record.text.length, 0, line};
    return true;
}

bool appendCell(CsvRecord& record, char c) {
    if (!appendByte(&record.text, c)) {
        return false;
    }
    ++record.cells[record.count - 1].length;
    return true;
}

// Reads the bytes of a quoted part after its opening quote, up to its
// closing quote; a doubled quote is one quote.
bool readQuoted(CsvInput& input, CsvRecord& record) {
    for (;;) {
        int c = nextByte(input);
        if (c == EOF) {
            return true;  // never closed: the input's end closes it
        }
        if (c == '"') {
            int after = nextByte(input);
            if (after != '"') {
                pushBack(input, after);
                return true;
            }
        }
        if (c == '\n') {
            ++input.line;
        }
        if (!appendCell(record, static_cast<char>(c))) {
            return false;
        }
    }
}

// Reads one record; false at the end of the input with nothing read, or
// when memory ran out (`*failed` set).
bool readRecord(CsvInput& input, CsvRecord& record, bool* failed) {
    record.text.length = 0;
    record.count = 0;
    int c = nextByte(input);
    if (c == EOF) {
        return false;
    }
    *failed = !startCell(record, input.line);
    bool cellStart = true;
    bool afterBareCr = false;  // the last byte kept is a CR outside quotes
    for (; !*failed && c != EOF; c = nextByte(input)) {
        CsvCell& cell = record.cells[record.count - 1];
        if (c == '\n') {
            if (afterBareCr) {
                --record.text.length;  // the CR of a CRLF
                --cell.length;
            }
            ++input.line;
            return true;
        }
        if (c == ',') {
            *failed = !startCell(record, input.line);
            cellStart = true;
            afterBareCr = false;
            continue;
        }
        if (c == '"' && cellStart) {
            *failed = !readQuoted(input, record);
            afterBareCr = false;
        } else {
            *failed = !appendCell(record, static_cast<char>(c));
            afterBareCr = c == '\r';
        }
        cellStart = false;
    }
    return !*failed;
}

const char* cellBytes(const CsvRecord& record, int index) {
    return record.text.bytes + record.cells[index].offset;
}

bool cellIs(const CsvRecord& record, int index, const char* text) {
    const CsvCell& cell = record.cells[index];
    return cell.length == std::strlen(text) &&
           std::memcmp(cellBytes(record, index), text, cell.length) == 0;
}

template <std::size_t N>
bool isAlias(const char* name, const char* const (&aliases)[N]) {
    return std::any_of(std::begin(aliases), std::end(aliases),
                       [name](const char* alias) { return std::strcmp(name, alias) == 0; });
}

// The fixed field a header name stands for, or kAttributeColumn: compared in
// ASCII lower case without blanks, '-', '_' and '.'.
int aliasRole(const char* bytes, std::size_t length) {
    char name[kAliasSize];
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == ' ' || c == '-' || c == '_' || c == '.') {
            continue;
        }
        if (kept == kAliasSize - 1) {
            return kAttributeColumn;
        }
        name[kept++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    name[kept] = '\0';
    if (isAlias(name, kLastNameAliases)) {
        return kLastNameField;
    }
    if (isAlias(name, kFirstNameAliases)) {
        return kFirstNameField;
    }
    return isAlias(name, kPhoneAliases) ? kPhoneField : kAttributeColumn;
}

// Gives each header column its role. A header that begins with exactly
// lastname,firstname,phone takes those three columns and matches no alias.
bool assignRoles(CsvHeader& header) {
    const CsvRecord& names = header.names;
    void* block = heapAllocate(sizeof(int) * static_cast<std::size_t>(names.count));
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    header.roles = static_cast<int*>(block);
    header.exact = names.count >= kFixedFieldCount;
    for (int field = 0; field < kFixedFieldCount && header.exact; ++field) {
        header.exact = cellIs(names, field, kFixedElements[field].name);
    }
    for (int column = 0; column < names.count; ++column) {
        if (header.exact) {
            header.roles[column] = column < kFixedFieldCount ? column : kAttributeColumn;
        } else {
            header.roles[column] = aliasRole(cellBytes(names, column), names.cells[column].length);
        }
    }
    return true;
}

// A blank line: one empty cell. A row of empty cells (",,") is a contact
// whose fields are all empty, which a written file holds as such.
bool isBlankLine(const CsvRecord& record) {
    return record.count == 1 && record.cells[0].length == 0;
}

// The column that fills each fixed field in one row: the first of its
// columns with a non-empty cell (with an exact header, its own column), or -1.
void chooseColumns(const CsvHeader& header, const CsvRecord& row, int (&chosen)[kFixedFieldCount]) {
    for (int& column : chosen) {
        column = -1;
    }
    for (int column = 0; column < header.names.count; ++column) {
        int role = header.roles[column];
        if (role == kAttributeColumn || chosen[role] >= 0) {
            continue;
        }
        bool filled = column < row.count && row.cells[column].length > 0;
        if (filled || header.exact) {
            chosen[role] = column;
        }
    }
}

bool isChosen(const int (&chosen)[kFixedFieldCount], int column) {
    return std::any_of(std::begin(chosen), std::end(chosen),
                       [column](int each) { return each == column; });
}

// Reports the non-empty cells past the header's last column.
void reportExtraCells(const CsvHeader& header, const CsvRecord& row, const ContactDraft* draft) {
    char field[sizeof "cell " + sizeof(long) * 3];
    for (int column = header.names.count; column < row.count; ++column) {
        if (row.cells[column].length == 0) {
            continue;
        }
        int length = std::snprintf(field, sizeof field, "cell %d", column + 1);
        reportField(draft, row.cells[column].line, field, static_cast<std::size_t>(length),
                    FieldReason::kExtraCell, 0);
    }
}

bool convertRow(const CsvHeader& header, const CsvRecord& row, ContactDraft* draft) {
    int chosen[kFixedFieldCount];
    chooseColumns(header, row, chosen);
    for (int field = 0; field < kFixedFieldCount; ++field) {
        int column = chosen[field];
        if (column >= 0 && column < row.count &&
            !draftField(draft, field, cellBytes(row, column), row.cells[column].length,
                        row.cells[column].line)) {
            return false;
        }
    }
    int columns = row.count < header.names.count ? row.count : header.names.count;
    for (int column = 0; column < columns; ++column) {
        if (isChosen(chosen, column) || row.cells[column].length == 0) {
            continue;
        }
        if (!draftAttribute(draft, cellBytes(header.names, column),
                            header.names.cells[column].length, cellBytes(row, column),
                            row.cells[column].length, row.cells[column].line)) {
            return false;
        }
    }
    reportExtraCells(header, row, draft);
    return true;
}

bool keepRow(const CsvHeader& header, const CsvRecord& row, ContactBatch* batch,
             ProgressReport progress) {
    ContactDraft draft{};
    if (!convertRow(header, row, &draft)) {
        abandonDraft(&draft);
        return false;
    }
    return keepDraft(&draft, batch, progress);
}

void releaseRecord(CsvRecord& record) {
    releaseBytes(&record.text);
    heapRelease(record.cells);
}

// Reads the rows after the header; false when memory ran out.
bool readRows(CsvInput& input, const CsvHeader& header, ContactBatch* batch,
              ProgressReport progress) {
    CsvRecord row{};
    bool failed = false;
    while (!failed && readRecord(input, row, &failed)) {
        failed = !isBlankLine(row) && !keepRow(header, row, batch, progress);
    }
    releaseRecord(row);
    return !failed;
}

}  // namespace

ReadResult readCsv(FILE* in, ContactBatch* batch, ProgressReport progress) {
    CsvInput input{in, {}, 0, 1};
    skipByteOrderMark(input);
    CsvHeader header{};
    bool failed = false;
    bool found = readRecord(input, header.names, &failed) && !isBlankLine(header.names);
    ReadResult result = ReadResult::kRead;
    if (!failed && !found) {
        result = std::ferror(in) != 0 ? ReadResult::kReadError : ReadResult::kNoContacts;
    } else if (failed || !assignRoles(header) || !readRows(input, header, batch, progress)) {
        result = ReadResult::kNoMemory;
    } else if (std::ferror(in) != 0) {
        result = ReadResult::kReadError;
    }
    releaseRecord(header.names);
    heapRelease(header.roles);
    return result;
}
