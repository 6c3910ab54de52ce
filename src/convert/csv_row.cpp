// SPDX-License-Identifier: GPL-3.0-or-later
// One CSV row made the entries of one contact: a Google label with its
// value, an address's parts joined, a cell split at " ::: ", Thunderbird's
// birth date joined.
#include "convert/csv_row.h"

#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv_aliases.h"
#include "format/heap.h"

namespace {

// Turns the cells of one row into entries whose names, types and values are spans: references into
// the row's text, the header's text, the scratch buffer or a constant. collectEntries resets the
// build, then passes each column that both the row and the column table have to takeColumn, which
// adds entries or notes the column in `names` or `fullName`. Parts of a group and of a birth date
// are left alone there and joined in a second pass. Joined or rewritten text goes to the scratch
// buffer, so the spans hold only as long as the row, header and scratch stay unchanged. A false
// return stops the whole row and leaves the entries incomplete.
constexpr int kFirstEntryRoom = 32;          // entries a row first has room for
constexpr char kPartSeparator[] = ", ";      // between the parts of an address
constexpr char kValueSeparator[] = " ::: ";  // Google's separator of values in one cell
// Without the terminating NUL, so 5 bytes.
constexpr std::size_t kSeparatorLength = sizeof kValueSeparator - 1;

}  // namespace

// The span is set before the append because the scratch's length at that moment is where the new
// bytes will start. It keeps an offset rather than an address, so later appends may move the
// buffer. After a false return the span must not be used.
bool toScratch(RowBuild* build, const char* bytes, std::size_t length, Span* span) {
    *span = Span{Source::kScratch, build->scratch.length, length, nullptr};
    return appendBytes(&build->scratch, bytes, length);
}

// Growing may move the array, so a pointer to an earlier entry must not be held across a call.
bool addEntry(RowBuild* build, const Entry& entry) {
    if (build->count == build->room) {
        void* grown = growArray(build->entries, &build->room, kFirstEntryRoom, sizeof(Entry));
        if (grown == nullptr) {
            return false;
        }
        build->entries = static_cast<Entry*>(grown);
    }
    build->entries[build->count++] = entry;
    return true;
}

namespace {

// The column is not checked here: a row can have fewer cells than the header, so callers compare
// with the row's count first.
Span rowCell(const RowBuild& build, int column) {
    const CsvCell& cell = build.row->cells[column];
    return Span{Source::kRow, cell.offset, cell.length, nullptr};
}

Span headerCell(const RowBuild& build, int column) {
    const CsvCell& cell = build.header->cells[column];
    return Span{Source::kHeader, cell.offset, cell.length, nullptr};
}

// The lengths are compared first because a cell's bytes have no NUL at their end.
bool spanIs(const RowBuild& build, const Span& span, const char* text) {
    return span.length == std::strlen(text) &&
           (span.length == 0 || std::memcmp(spanBytes(build, span), text, span.length) == 0);
}

// The entry gets an empty type, no rank (-1) and no preference; its line is the one the cell
// starts on.
bool addPlain(RowBuild* build, const Span& name, const Span& value, int column) {
    long line = build->row->cells[column].line;
    return addEntry(build, Entry{name, constant(""), value, line, column, -1, false});
}

// The column's own name, or its header's.
Span columnName(const RowBuild& build, int column) {
    const char* name = build.columns->columns[column].name;
    return name != nullptr ? constant(name) : headerCell(build, column);
}

// Adds one entry per value of a cell split at " ::: "; the first one takes
// `preferred`. Phones get `rank` (the preferred one kRankPreferred).
bool addSplit(RowBuild* build, const Span& name, const Span& type, int column, int rank,
              bool preferred) {
    Span cell = rowCell(*build, column);
    // This pointer stays good through the loop, since addEntry grows only the entries and not the
    // row's text.
    const char* bytes = spanBytes(*build, cell);
    std::size_t at = 0;
    bool first = true;
    // With `<=` an empty cell still goes round once, which the kept empty phone below depends on.
    // For "a ::: b" (7 bytes) the first value is at 0 with length 1, `at` becomes 6, and the one
    // byte left is the second value.
    while (at <= cell.length) {
        const char* rest = bytes + at;
        std::size_t left = cell.length - at;
        const char* found =
            left >= kSeparatorLength
                ? static_cast<const char*>(memmem(rest, left, kValueSeparator, kSeparatorLength))
                : nullptr;
        std::size_t length = found == nullptr ? left : static_cast<std::size_t>(found - rest);
        Span value{Source::kRow, cell.offset + at, length, nullptr};
        bool marked = first && preferred;
        int entryRank = rank < 0 ? -1 : marked ? kRankPreferred : rank;
        // Empty values are dropped, except the first of a preferred phone, which is kept so that
        // the preference is not lost. A preferred " ::: 555" gives an empty entry with
        // kRankPreferred, then "555" with the plain rank: the preference never moves on to a later
        // value.
        if ((length > 0 || (marked && rank >= 0)) &&
            !addEntry(build, Entry{name, type, value, build->row->cells[column].line, column,
                                   entryRank, marked})) {
            return false;
        }
        first = false;
        if (found == nullptr) {
            break;
        }
        at += length + kSeparatorLength;
    }
    return true;
}

// The label cell of `group` in this row, or an empty span.
Span groupLabel(const RowBuild& build, int group) {
    int column = build.columns->groups[group].label;
    // The group may have no label column, or the row may end before it.
    if (column < 0 || column >= build.row->count) {
        return constant("");
    }
    return rowCell(build, column);
}

// A Google value with its label: "* Work" and a value make `email work`,
// the preferred one.
bool addLabelled(RowBuild* build, int column) {
    const CsvColumn& each = build->columns->columns[column];
    const CsvGroup& group = build->columns->groups[each.group];
    Span label = groupLabel(*build, each.group);
    char type[kTypeSize];
    bool preferred = labelType(spanBytes(*build, label), label.length, type, sizeof type);
    Span name = constant(group.base);
    Span typeSpan = constant("");
    // An event labelled as an anniversary becomes an attribute of that name, with no type; other
    // labels go to the scratch, because `type` is a local array and the entry outlives it.
    if (std::strcmp(group.base, "event") == 0 && std::strcmp(type, "anniversary") == 0) {
        name = constant("anniversary");
    } else if (type[0] != '\0' && !toScratch(build, type, std::strlen(type), &typeSpan)) {
        return false;
    }
    return addSplit(build, name, typeSpan, column, group.phone ? each.rank : -1, preferred);
}

// Google's custom field: the label is the attribute's name.
bool addCustom(RowBuild* build, int column) {
    Span label = groupLabel(*build, build->columns->columns[column].group);
    return addPlain(build, label, rowCell(*build, column), column);
}

// Outlook's "User N" holds "name: value" when this program wrote it.
bool addUserField(RowBuild* build, int column) {
    Span cell = rowCell(*build, column);
    const char* bytes = spanBytes(*build, cell);
    const auto* colon = static_cast<const char*>(memmem(bytes, cell.length, ": ", 2));
    // With no ": ", or with nothing before it, the whole cell goes under the header's name. The
    // first ": " splits, so "Note: a: b" gives the name "Note" and the value "a: b".
    if (colon == nullptr || colon == bytes) {
        return addPlain(build, headerCell(*build, column), cell, column);
    }
    auto length = static_cast<std::size_t>(colon - bytes);
    Span name{Source::kRow, cell.offset, length, nullptr};
    Span value{Source::kRow, cell.offset + length + 2, cell.length - length - 2, nullptr};
    return addPlain(build, name, value, column);
}

// Whether the row holds `bytes` as an e-mail or as "(e-mail)" at their end.
bool namesRowEmail(const RowBuild& build, const char* bytes, std::size_t length) {
    // Looks through the whole row, so it finds an address to the right of the detail column as
    // well as to the left.
    for (int column = 0; column < build.row->count && column < build.columns->count; ++column) {
        const char* name = build.columns->columns[column].name;
        if (name == nullptr || std::strcmp(name, "email") != 0) {
            continue;
        }
        Span email = rowCell(build, column);
        const char* address = spanBytes(build, email);
        // An empty address must not be compared, or any text ending in "()" would count as naming
        // it.
        if (email.length == 0) {
            continue;
        }
        if (email.length == length && std::memcmp(address, bytes, length) == 0) {
            return true;
        }
        if (length >= email.length + 2 && bytes[length - 1] == ')' &&
            bytes[length - email.length - 2] == '(' &&
            std::memcmp(bytes + length - email.length - 1, address, email.length) == 0) {
            return true;
        }
    }
    return false;
}

// Joins the non-empty parts of one group, from partOrder[first] to before
// [last]: an address, or an organization and its unit. The whole address
// of a "Formatted" column is taken only when no other part has text.
bool joinParts(RowBuild* build, int first, int last) {
    const CsvColumns& columns = *build->columns;
    const CsvGroup& group = columns.groups[columns.columns[columns.partOrder[first]].group];
    Span joined{Source::kScratch, build->scratch.length, 0, nullptr};
    long line = 0;
    int order = columns.count;
    int formatted = -1;
    for (int i = first; i < last; ++i) {
        int column = columns.partOrder[i];
        // Empty and absent parts count too, so the entry's place is the group's leftmost column
        // whichever parts have text.
        order = std::min(order, column);
        if (column >= build->row->count || build->row->cells[column].length == 0) {
            continue;
        }
        if (columns.columns[column].part == kPartFormatted) {
            formatted = formatted < 0 ? column : formatted;
            continue;
        }
        Span cell = rowCell(*build, column);
        // The separator goes in only after earlier text, so empty parts leave no stray commas:
        // "Main St", "" and "Oslo" give "Main St, Oslo".
        bool kept = (joined.length == 0 || appendText(&build->scratch, kPartSeparator)) &&
                    appendBytes(&build->scratch, spanBytes(*build, cell), cell.length);
        if (!kept) {
            return false;
        }
        // Zero means no line yet, as lines count from 1; the first part with text sets it.
        line = line == 0 ? build->row->cells[column].line : line;
        joined.length = build->scratch.length - joined.offset;
    }
    if (joined.length == 0 && formatted >= 0) {
        joined = rowCell(*build, formatted);
        line = build->row->cells[formatted].line;
    }
    if (joined.length == 0) {
        return true;
    }
    Span type = constant(group.type);
    bool preferred = false;
    if (group.label >= 0 && group.label < build->row->count) {
        Span label = rowCell(*build, group.label);
        char text[kTypeSize];
        preferred = labelType(spanBytes(*build, label), label.length, text, sizeof text);
        // The label's type replaces the group's own, even when it is empty. It lands in the
        // scratch behind the joined text, whose length is already fixed and so does not take it
        // in.
        if (!toScratch(build, text, std::strlen(text), &type)) {
            return false;
        }
    }
    return addEntry(build, Entry{constant(group.base), type, joined, line, order, -1, preferred});
}

// Relies on `partOrder` keeping a group's columns next to each other. The loop runs one past the
// end to close the last group: for groups 0, 0, 1 it joins [0, 2) at i = 2 and [2, 3) at i = 3.
// With no parts it does not run at all.
bool joinAllParts(RowBuild* build) {
    const CsvColumns& columns = *build->columns;
    int first = 0;
    for (int i = 1; i <= columns.partCount; ++i) {
        if (i < columns.partCount && columns.columns[columns.partOrder[i]].group ==
                                         columns.columns[columns.partOrder[first]].group) {
            continue;
        }
        if (!joinParts(build, first, i)) {
            return false;
        }
        first = i;
    }
    return true;
}

// Appends a month or a day of a date: two digits when it is one.
bool appendTwoDigits(ByteBuffer* bytes, const char* text, std::size_t length) {
    // "5" becomes "05"; "12", empty text and anything else are appended as they are.
    bool digit = length == 1 && text[0] >= '0' && text[0] <= '9';
    return (!digit || appendByte(bytes, '0')) && appendBytes(bytes, text, length);
}

constexpr int kYear = 0;  // the parts of a birth date
constexpr int kMonth = 1;
constexpr int kDay = 2;
constexpr int kDateParts = 3;

// Appends the date of the birth date's columns (each -1 when empty):
// YYYY-MM-DD, without the year --MM-DD.
bool appendDate(RowBuild* build, const int (&parts)[kDateParts]) {
    ByteBuffer* bytes = &build->scratch;
    bool kept = true;
    if (parts[kYear] >= 0) {
        Span year = rowCell(*build, parts[kYear]);
        kept = appendBytes(bytes, spanBytes(*build, year), year.length);
    } else {
        // One dash here and the one before the month make the leading "--".
        kept = appendByte(bytes, '-');
    }
    for (int k = kMonth; k <= kDay && kept; ++k) {
        // A day without a month still gets the month's dash, so the day is not read as a month:
        // year 1980 and day 5 give "1980--05", day 5 alone "---05".
        bool shown = parts[k] >= 0 || (k == kMonth && parts[kDay] >= 0);
        Span each = parts[k] >= 0 ? rowCell(*build, parts[k]) : constant("");
        kept = !shown || (appendByte(bytes, '-') &&
                          appendTwoDigits(bytes, spanBytes(*build, each), each.length));
    }
    return kept;
}

// Thunderbird's birth year, month and day as one birthday.
bool joinBirthDate(RowBuild* build) {
    int parts[kDateParts] = {-1, -1, -1};
    const ColumnKind kinds[kDateParts] = {ColumnKind::kBirthYear, ColumnKind::kBirthMonth,
                                          ColumnKind::kBirthDay};
    int order = -1;
    for (int column = 0; column < build->row->count && column < build->columns->count; ++column) {
        for (int k = 0; k < kDateParts; ++k) {
            // The first column with text wins for each part, and the leftmost of those chosen
            // gives the entry its place and line.
            if (build->columns->columns[column].kind == kinds[k] && parts[k] < 0 &&
                build->row->cells[column].length > 0) {
                parts[k] = column;
                order = order < 0 ? column : order;
            }
        }
    }
    if (order < 0) {
        return true;
    }
    Span date{Source::kScratch, build->scratch.length, 0, nullptr};
    if (!appendDate(build, parts)) {
        return false;
    }
    date.length = build->scratch.length - date.offset;
    long line = build->row->cells[order].line;
    return addEntry(build, Entry{constant("birthday"), constant(""), date, line, order, -1, false});
}

// A last or first name column: the first with text fills the field, the
// others are attributes.
bool takeName(RowBuild* build, int column, int field) {
    // Only the column's index is noted, and no entry is added for it. Empty cells never get here,
    // so a later column can still fill the field.
    if (build->names[field] < 0) {
        build->names[field] = column;
        return true;
    }
    return addPlain(build, headerCell(*build, column), rowCell(*build, column), column);
}

bool takeColumn(RowBuild* build, int column) {
    const CsvColumn& each = build->columns->columns[column];
    Span cell = rowCell(*build, column);
    bool empty = cell.length == 0;
    // Must come before the test for empty cells: addSplit keeps an empty value for a preferred
    // phone.
    if (each.kind == ColumnKind::kValue) {
        return addLabelled(build, column);
    }
    if (empty || (each.passedOver != nullptr && spanIs(*build, cell, each.passedOver))) {
        return true;
    }
    switch (each.kind) {
        case ColumnKind::kLastName:
            return takeName(build, column, kLastNameField);
        case ColumnKind::kFirstName:
            return takeName(build, column, kFirstNameField);
        case ColumnKind::kFullName:
            if (build->fullName < 0) {
                build->fullName = column;
                return true;
            }
            return addPlain(build, headerCell(*build, column), cell, column);
        case ColumnKind::kPhone:
            return addEntry(build, Entry{constant(each.name), constant(""), cell,
                                         build->row->cells[column].line, column, each.rank,
                                         each.rank == kRankPreferred});
        case ColumnKind::kAttribute:
            return addPlain(build, columnName(*build, column), cell, column);
        // A detail that only repeats one of the row's addresses adds nothing and is dropped.
        case ColumnKind::kEmailDetail:
            if (namesRowEmail(*build, spanBytes(*build, cell), cell.length)) {
                return true;
            }
            return addPlain(build, headerCell(*build, column), cell, column);
        case ColumnKind::kSplit:
            return addSplit(build, constant(each.name), constant(""), column, -1, false);
        case ColumnKind::kUserField:
            return addUserField(build, column);
        case ColumnKind::kCustomValue:
            return addCustom(build, column);
        default:
            return true;  // read with their group or their date
    }
}

}  // namespace

// Lengths are reset but the buffers kept, so one build serves row after row; the previous row's
// entries must be used up before the next call. Cells beyond the column table are ignored. Joined
// entries come last in the array, whatever their column.
bool collectEntries(RowBuild* build) {
    build->count = 0;
    build->scratch.length = 0;
    build->names[0] = build->names[1] = build->names[2] = -1;
    build->fullName = -1;
    for (int column = 0; column < build->row->count && column < build->columns->count; ++column) {
        if (!takeColumn(build, column)) {
            return false;
        }
    }
    return joinAllParts(build) && joinBirthDate(build);
}
