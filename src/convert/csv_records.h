// SPDX-License-Identifier: GPL-3.0-or-later
// The records of a CSV input: cells split by the delimiter outside quotes,
// read a block at a time.
#pragma once

#include <cstddef>
#include <cstdio>

#include "convert/byte_buffer.h"

constexpr std::size_t kCsvBlockSize = 1 << 16;  // bytes read from the input at once
constexpr std::size_t kCsvByteValues = 256;     // the values of one byte

// A CSV input and the block of it read ahead.
struct CsvSource {
    FILE* in;                   // the input
    char block[kCsvBlockSize];  // bytes read ahead
    std::size_t at;             // the next byte of `block`
    std::size_t end;            // the bytes of `block` in use
    long line;                  // the current physical line, from 1
    char kindsDelimiter;        // the delimiter `kinds` was made for, or NUL before the first
    unsigned char kinds[kCsvByteValues];  // what each byte is to a scan of unquoted bytes
};

// One cell of a record.
struct CsvCell {
    std::size_t offset;  // where its bytes start in the record's text
    std::size_t length;  // its bytes
    long line;           // the line it starts on
};

// One record: its cells' bytes one after another, maybe with the delimiters
// between them (a cell is its offset and length, never the bytes up to the
// next cell).
struct CsvRecord {
    ByteBuffer text;  // the cells' bytes
    CsvCell* cells;   // heap array of `room` entries
    int count;        // cells in the record
    int room;         // entries `cells` has room for
};

// How reading one record ended.
enum class RecordResult {
    kRecord,         // a record was read
    kEnd,            // the input ended before it
    kNoMemory,       // memory ran out; its message has been printed
    kQuoteNotClosed  // the input ended inside a quoted part
};

// Starts reading `in`, passing over a UTF-8 byte-order mark.
void openCsvSource(CsvSource* source, FILE* in);
// The one of ',', ';' and tab that splits the first record (outside quotes,
// as far as the first block holds it) into the most cells; a tie goes in
// that order.
char detectDelimiter(CsvSource* source);
// Reads the next record, split by `delimiter`. A record ends at LF, CRLF,
// CR CR LF or a lone CR outside quotes; a quote opens a quoted part only as
// a cell's first byte, and a doubled quote there is one quote. When the
// input ends inside a quoted part, `*quoteLine` is the line it opened on.
RecordResult readCsvRecord(CsvSource* source, char delimiter, CsvRecord* record, long* quoteLine);
// A blank line: one empty cell.
bool isBlankRecord(const CsvRecord& record);
// The bytes of cell `index`. In line: a row asks for every cell's bytes.
inline const char* cellBytes(const CsvRecord& record, int index) {
    return record.text.bytes + record.cells[index].offset;
}
// Releases the record's blocks and leaves it empty.
void releaseRecord(CsvRecord* record);
