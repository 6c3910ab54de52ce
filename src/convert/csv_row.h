// SPDX-License-Identifier: GPL-3.0-or-later
// One CSV row made the entries of one contact, before they are put in the
// vocabulary's order and given to the contact.
#pragma once

#include <cstddef>
#include <cstring>

#include "convert/byte_buffer.h"
#include "convert/csv_columns.h"
#include "convert/csv_records.h"

// Where an entry's bytes are: the row's text, the header's, the row's
// scratch bytes, or a constant.
enum class Source { kRow, kHeader, kScratch, kConstant };

struct Span {
    Source source;
    std::size_t offset;  // into the source's bytes
    std::size_t length;
    const char* constant;  // kConstant: the text
};

// One attribute (or phone) that a row gives.
struct Entry {
    Span name;  // its name, or the name before its types
    Span type;  // its types, maybe empty
    Span value;
    long line;       // where its first cell starts
    int order;       // the column it comes from
    int rank;        // a phone's rank (see kRank*); -1 for any other entry
    bool preferred;  // marked "* "
};

// One row being made a contact.
struct RowBuild {
    const CsvRecord* header;
    const CsvColumns* columns;
    const CsvRecord* row;
    ByteBuffer scratch;  // joined and split bytes of this row
    Entry* entries;      // heap array of `room`
    int count;
    int room;
    int names[3];  // the column of the last name, the first name and the phone; or -1
    int fullName;  // the column of the whole name, or -1
};

// The bytes of a span. Inline: the row's every entry asks for its bytes
// several times, and the call took more than the switch.
inline const char* spanBytes(const RowBuild& build, const Span& span) {
    switch (span.source) {
        case Source::kRow:
            return build.row->text.bytes + span.offset;
        case Source::kHeader:
            return build.header->text.bytes + span.offset;
        case Source::kScratch:
            return build.scratch.bytes + span.offset;
        case Source::kConstant:
            break;
    }
    return span.constant;
}
// A span of a constant text. Inline, so that a literal's length is known
// where it is written: every entry of a row has a type, most the empty one.
inline Span constant(const char* text) {
    return Span{Source::kConstant, 0, std::strlen(text), text};
}
// Copies bytes to the row's scratch; false when memory ran out.
bool toScratch(RowBuild* build, const char* bytes, std::size_t length, Span* span);
// Appends an entry; false after the message of a failed allocation.
bool addEntry(RowBuild* build, const Entry& entry);
// Makes the entries of every column of an exporter's row, and finds the
// columns of the names; false after the message of a failed allocation. (A
// row of the plain CSV's own header needs no entries: csv_plain_row.h.)
bool collectEntries(RowBuild* build);
