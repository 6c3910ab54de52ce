// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CSV into contacts: the header classified, and each row's entries
// made a contact: the names, the phone chosen among the phones and, for an
// exporter's header, N's parts and the phone's type first, a preferred value
// before the others of its name. The plain CSV's attributes stay in column
// order.
#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "convert/csv_columns.h"
#include "convert/csv_plain_row.h"
#include "convert/csv_records.h"
#include "convert/csv_row.h"
#include "format/heap.h"

namespace {

constexpr int kTaken = -2;  // the rank of the phone entry that became the phone
constexpr std::size_t kTypedNameSize =
    static_cast<std::size_t>(kTagNameSize) * 2;  // a typed name built, with its NUL

// Where an entry goes among the attributes: N's parts and the phone's type
// first, in this order, then the rest.
enum EntryClass { kPrefixClass, kMiddleClass, kSuffixClass, kPhoneTypeClass, kRestClass };

struct Names {
    Span last;
    Span first;
    Span phone;
    long lines[kFixedFieldCount];
};

int classOf(const RowBuild& build, const Entry& entry) {
    if (entry.type.length > 0) {
        return kRestClass;
    }
    const char* bytes = spanBytes(build, entry.name);
    const char* const names[] = {"prefix", "middle name", "suffix", "phone type"};
    for (int i = 0; i < kRestClass; ++i) {
        if (entry.name.length == std::strlen(names[i]) &&
            std::memcmp(bytes, names[i], entry.name.length) == 0) {
            return i;
        }
    }
    return kRestClass;
}

// The bytes of an entry's name before its first blank: what a preferred
// entry goes before the others of.
std::size_t baseLength(const RowBuild& build, const Entry& entry) {
    const char* bytes = spanBytes(build, entry.name);
    if (entry.name.length == 0) {
        return 0;  // an empty header cell has no bytes at all
    }
    const void* blank = std::memchr(bytes, ' ', entry.name.length);
    return blank == nullptr ? entry.name.length
                            : static_cast<std::size_t>(static_cast<const char*>(blank) - bytes);
}

// Where each entry sorts: its class, then the column of its place (a
// preferred one takes the place of the first of its name), then its order.
struct SortKey {
    int entryClass;
    int place;
    int preferred;  // 0 for a preferred entry
    int sequence;
};

bool sortsBefore(const SortKey& a, const SortKey& b) {
    if (a.entryClass != b.entryClass) {
        return a.entryClass < b.entryClass;
    }
    if (a.place != b.place) {
        return a.place < b.place;
    }
    return a.preferred != b.preferred ? a.preferred < b.preferred : a.sequence < b.sequence;
}

SortKey keyOf(const RowBuild& build, int index) {
    const Entry& entry = build.entries[index];
    SortKey key{classOf(build, entry), entry.order, entry.preferred ? 0 : 1, index};
    if (!entry.preferred || key.entryClass != kRestClass) {
        return key;
    }
    std::size_t length = baseLength(build, entry);
    const char* base = spanBytes(build, entry.name);
    for (int i = 0; i < build.count; ++i) {
        const Entry& other = build.entries[i];
        if (other.rank != kTaken && baseLength(build, other) == length &&
            std::memcmp(spanBytes(build, other.name), base, length) == 0) {
            key.place = std::min(key.place, other.order);
        }
    }
    return key;
}

// Puts the entries in the order they become attributes; false when memory
// ran out. Each entry's key is made once: a preferred entry's key looks at
// every other entry, which at each comparison would make a wide row's sort
// take the cube of its width.
bool sortEntries(RowBuild* build) {
    auto count = static_cast<std::size_t>(build->count);
    auto* keys = static_cast<SortKey*>(heapAllocate(sizeof(SortKey) * (count == 0 ? 1 : count)));
    if (keys == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    for (int i = 0; i < build->count; ++i) {
        keys[i] = keyOf(*build, i);
    }
    for (int i = 1; i < build->count; ++i) {
        Entry moved = build->entries[i];
        SortKey key = keys[i];
        int j = i;
        // Insertion by key: a row has few entries out of place.
        while (j > 0 && sortsBefore(key, keys[j - 1])) {
            --j;
        }
        auto shifted = static_cast<std::size_t>(i - j);
        std::memmove(build->entries + j + 1, build->entries + j, sizeof(Entry) * shifted);
        std::memmove(keys + j + 1, keys + j, sizeof(SortKey) * shifted);
        build->entries[j] = moved;
        keys[j] = key;
    }
    heapRelease(keys);
    return true;
}

Span cellSpan(const RowBuild& build, int column) {
    if (column < 0 || column >= build.row->count) {
        return constant("");
    }
    const CsvCell& cell = build.row->cells[column];
    return Span{Source::kRow, cell.offset, cell.length, nullptr};
}

// The phone: the entry of the lowest rank, then the first. Its types
// become the entry "phone type".
bool choosePhone(RowBuild* build, Names* names) {
    int best = -1;
    for (int i = 0; i < build->count; ++i) {
        const Entry& entry = build->entries[i];
        if (entry.rank >= 0 && (best < 0 || entry.rank < build->entries[best].rank ||
                                (entry.rank == build->entries[best].rank &&
                                 entry.order < build->entries[best].order))) {
            best = i;
        }
    }
    if (best < 0) {
        return true;
    }
    Entry& phone = build->entries[best];
    phone.rank = kTaken;
    names->phone = phone.value;
    names->lines[kPhoneField] = phone.line;
    Span type = phone.type;
    std::size_t length = baseLength(*build, phone);
    if (type.length == 0 && length < phone.name.length) {
        type = phone.name;
        type.offset += length + 1;
        type.length -= length + 1;
        type.constant = type.constant != nullptr ? type.constant + length + 1 : nullptr;
    }
    if (type.length == 0) {
        return true;
    }
    return addEntry(build, Entry{constant("phone type"), constant(""), type, phone.line,
                                 phone.order, -1, false});
}

bool hasWord(const RowBuild& build, const Span& span, const char* word, std::size_t length) {
    const char* bytes = spanBytes(build, span);
    for (std::size_t at = 0; at + length <= span.length; ++at) {
        bool starts = at == 0 || bytes[at - 1] == ' ';
        bool ends = at + length == span.length || bytes[at + length] == ' ';
        if (starts && ends && std::memcmp(bytes + at, word, length) == 0) {
            return true;
        }
    }
    return false;
}

// Whether every word of the whole name is one of the row's names: then it
// says nothing the names do not.
bool fullNameRepeats(const RowBuild& build, const Names& names, const Span& full) {
    const char* bytes = spanBytes(build, full);
    std::size_t at = 0;
    while (at < full.length) {
        while (at < full.length && (bytes[at] == ' ' || bytes[at] == ',')) {
            ++at;
        }
        std::size_t end = at;
        while (end < full.length && bytes[end] != ' ' && bytes[end] != ',') {
            ++end;
        }
        bool found = end == at || hasWord(build, names.last, bytes + at, end - at) ||
                     hasWord(build, names.first, bytes + at, end - at);
        for (int i = 0; i < build.count && !found; ++i) {
            found = classOf(build, build.entries[i]) < kPhoneTypeClass &&
                    hasWord(build, build.entries[i].value, bytes + at, end - at);
        }
        if (!found) {
            return false;
        }
        at = end;
    }
    return true;
}

// The names: their columns, or the whole name's last word and the rest.
bool chooseNames(RowBuild* build, Names* names) {
    for (int field = 0; field < kFixedFieldCount; ++field) {
        int column = build->names[field];
        names->lines[field] = column >= 0 && column < build->row->count
                                  ? build->row->cells[column].line
                                  : build->row->cells[0].line;
    }
    names->last = cellSpan(*build, build->names[kLastNameField]);
    names->first = cellSpan(*build, build->names[kFirstNameField]);
    names->phone = cellSpan(*build, build->names[kPhoneField]);
    if (build->fullName < 0) {
        return true;
    }
    Span full = cellSpan(*build, build->fullName);
    long line = build->row->cells[build->fullName].line;
    if (names->last.length > 0 || names->first.length > 0) {
        if (fullNameRepeats(*build, *names, full)) {
            return true;
        }
        const CsvCell& header = build->header->cells[build->fullName];
        Span name{Source::kHeader, header.offset, header.length, nullptr};
        return addEntry(build, Entry{name, constant(""), full, line, build->fullName, -1, false});
    }
    const char* bytes = spanBytes(*build, full);
    std::size_t end = full.length;
    while (end > 0 && bytes[end - 1] == ' ') {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && bytes[start - 1] != ' ') {
        --start;
    }
    std::size_t firstEnd = start;
    while (firstEnd > 0 && bytes[firstEnd - 1] == ' ') {
        --firstEnd;
    }
    names->last = Span{Source::kRow, full.offset + start, end - start, nullptr};
    names->first = Span{Source::kRow, full.offset, firstEnd, nullptr};
    names->lines[kLastNameField] = line;
    names->lines[kFirstNameField] = line;
    return true;
}

// Gives one entry to the draft; a typed name over the limit loses its types.
bool draftEntry(const RowBuild& build, const Entry& entry, ContactDraft* draft) {
    const char* name = spanBytes(build, entry.name);
    std::size_t length = entry.name.length;
    const char* value = spanBytes(build, entry.value);
    char typed[kTypedNameSize];
    if (entry.type.length > 0) {
        std::size_t full = length + 1 + entry.type.length;
        if (full > static_cast<std::size_t>(kTagNameLimit)) {
            std::size_t shown = std::min(full, sizeof typed);
            std::memcpy(typed, name, std::min(length, shown));
            if (length < shown) {
                typed[length] = ' ';
                std::memcpy(typed + length + 1, spanBytes(build, entry.type), shown - length - 1);
            }
            reportField(draft, entry.line, typed, shown, FieldReason::kTypesLeftOut, kTagNameLimit);
        } else {
            std::memcpy(typed, name, length);
            typed[length] = ' ';
            std::memcpy(typed + length + 1, spanBytes(build, entry.type), entry.type.length);
            name = typed;
            length = full;
        }
    }
    return draftAttribute(draft, name, length, value, entry.value.length, entry.line);
}

// An exporter's row: its entries, the names and the phone chosen among
// them, in the vocabulary's order.
bool convertRow(RowBuild* build, ContactDraft* draft) {
    Names names{};
    if (!collectEntries(build) || !chooseNames(build, &names) || !choosePhone(build, &names) ||
        !sortEntries(build)) {
        return false;
    }
    const Span* fields[kFixedFieldCount] = {&names.last, &names.first, &names.phone};
    for (int field = 0; field < kFixedFieldCount; ++field) {
        if (!draftField(draft, field, spanBytes(*build, *fields[field]), fields[field]->length,
                        names.lines[field])) {
            return false;
        }
    }
    for (int i = 0; i < build->count; ++i) {
        if (build->entries[i].rank != kTaken && !draftEntry(*build, build->entries[i], draft)) {
            return false;
        }
    }
    reportExtraCells(*build, draft);
    return true;
}

bool keepRow(RowBuild* build, ContactBatch* batch, ProgressReport progress) {
    ContactDraft draft;
    beginDraft(&draft);
    // The plain CSV's own header keeps each attribute where its column
    // stands, so that a list written as CSV reads back as it was; only an
    // exporter's columns are put in the vocabulary's order.
    if (!(build->columns->exact ? convertPlainRow(*build, &draft) : convertRow(build, &draft))) {
        abandonDraft(&draft);
        return false;
    }
    return keepDraft(&draft, batch, progress);
}

// Reads the rows after the header.
ReadResult readRows(CsvSource* source, char delimiter, RowBuild* build, ContactBatch* batch,
                    ProgressReport progress) {
    CsvRecord row{};
    build->row = &row;
    ReadResult result = ReadResult::kRead;
    long quoteLine = 0;
    for (;;) {
        RecordResult read = readCsvRecord(source, delimiter, &row, &quoteLine);
        if (read == RecordResult::kEnd) {
            break;
        }
        if (read == RecordResult::kQuoteNotClosed) {
            reportAtLine(quoteLine, "quote not closed");
            result = ReadResult::kRefused;
            break;
        }
        if (read == RecordResult::kNoMemory ||
            (!isBlankRecord(row) && !keepRow(build, batch, progress))) {
            result = ReadResult::kNoMemory;
            break;
        }
    }
    releaseRecord(&row);
    return result;
}

// Reads the header and the rows.
ReadResult readHeaderAndRows(CsvSource* source, CsvRecord* header, CsvColumns* columns,
                             ContactBatch* batch, ProgressReport progress) {
    char delimiter = detectDelimiter(source);
    long quoteLine = 0;
    RecordResult read = readCsvRecord(source, delimiter, header, &quoteLine);
    if (read == RecordResult::kEnd) {
        return std::ferror(source->in) != 0 ? ReadResult::kReadError : ReadResult::kNoContacts;
    }
    if (read == RecordResult::kNoMemory) {
        return ReadResult::kNoMemory;
    }
    if (read == RecordResult::kQuoteNotClosed) {
        reportAtLine(quoteLine, "quote not closed");
        return ReadResult::kRefused;
    }
    if (!classifyColumns(*header, columns)) {
        return ReadResult::kNoMemory;
    }
    if (!columns->known) {
        reportAtLine(header->cells[0].line, "no header row");
        return ReadResult::kRefused;
    }
    RowBuild build{header, columns, nullptr, ByteBuffer{nullptr, 0, 0}, nullptr, 0, 0, {}, -1};
    ReadResult result = readRows(source, delimiter, &build, batch, progress);
    releaseBytes(&build.scratch);
    heapRelease(build.entries);
    return result;
}

}  // namespace

ReadResult readCsv(FILE* in, ContactBatch* batch, ProgressReport progress) {
    // The block read ahead is too big for the stack of every caller.
    auto* source = static_cast<CsvSource*>(heapAllocate(sizeof(CsvSource)));
    if (source == nullptr) {
        reportMessage("Error allocating memory");
        return ReadResult::kNoMemory;
    }
    openCsvSource(source, in);
    CsvRecord header{};
    CsvColumns columns{};
    ReadResult result = readHeaderAndRows(source, &header, &columns, batch, progress);
    if (result == ReadResult::kRead && std::ferror(in) != 0) {
        result = ReadResult::kReadError;
    }
    releaseColumns(&columns);
    releaseRecord(&header);
    heapRelease(source);
    return result;
}
