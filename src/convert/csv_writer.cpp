// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as CSV: one column per attribute name and occurrence, in
// the order the names first appear.
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "format/contacts_file_vocabulary.h"
#include "format/heap.h"

namespace {

constexpr std::size_t kFirstSlots = 64;  // slots the name table first has
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// One attribute name's columns.
struct ColumnGroup {
    const char* name;  // the name, owned by the contact it first appeared in
    int most;          // the most attributes of this name in one contact
    int first;         // its first column
};

// The attribute names met so far and their column groups.
struct ColumnTable {
    int* slots;  // open-addressed: a group index, or -1; `slotCount` entries
    std::size_t slotCount;
    ColumnGroup* groups;  // in order of first appearance
    int groupCount;
    int groupRoom;
};

std::uint64_t hashName(const char* name) {
    std::uint64_t hash = kFnvOffset;
    for (; *name != '\0'; ++name) {
        hash = (hash ^ static_cast<unsigned char>(*name)) * kFnvPrime;
    }
    return hash;
}

// The slot that holds `name`, or the empty one where it would go.
std::size_t findSlot(const ColumnTable& table, const char* name) {
    std::size_t slot = hashName(name) & (table.slotCount - 1);
    while (table.slots[slot] >= 0 && std::strcmp(table.groups[table.slots[slot]].name, name) != 0) {
        slot = (slot + 1) & (table.slotCount - 1);
    }
    return slot;
}

bool allocateSlots(ColumnTable& table, std::size_t count) {
    void* block = heapAllocate(sizeof(int) * count);
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    table.slots = static_cast<int*>(block);
    table.slotCount = count;
    for (std::size_t i = 0; i < count; ++i) {
        table.slots[i] = -1;
    }
    return true;
}

// Doubles the slots once half of them are used, placing every group again.
bool growSlots(ColumnTable& table) {
    if (static_cast<std::size_t>(table.groupCount) * 2 < table.slotCount) {
        return true;
    }
    int* old = table.slots;
    if (!allocateSlots(table, table.slotCount * 2)) {
        table.slots = old;
        return false;
    }
    heapRelease(old);
    for (int group = 0; group < table.groupCount; ++group) {
        table.slots[findSlot(table, table.groups[group].name)] = group;
    }
    return true;
}

// The group of `name`, added when new; -1 when memory ran out.
int groupOf(ColumnTable& table, const char* name) {
    std::size_t slot = findSlot(table, name);
    if (table.slots[slot] >= 0) {
        return table.slots[slot];
    }
    if (table.groupCount == table.groupRoom) {
        int room = table.groupRoom * 2;
        void* grown =
            heapResize(table.groups, sizeof(ColumnGroup) * static_cast<std::size_t>(room));
        if (grown == nullptr) {
            reportMessage("Error allocating memory");
            return -1;
        }
        table.groups = static_cast<ColumnGroup*>(grown);
        table.groupRoom = room;
    }
    table.groups[table.groupCount] = ColumnGroup{name, 0, 0};
    table.slots[slot] = table.groupCount++;
    return growSlots(table) ? table.groupCount - 1 : -1;
}

// Gives each attribute of `contact` its group in `groups` and its
// occurrence of that name in `occurrences`.
bool placeAttributes(ColumnTable& table, const Contact* contact, int* groups, int* occurrences) {
    for (int i = 0; i < contact->attrsize; ++i) {
        groups[i] = groupOf(table, contact->list[i].name);
        if (groups[i] < 0) {
            return false;
        }
        occurrences[i] = 0;
        for (int j = 0; j < i; ++j) {
            occurrences[i] += groups[j] == groups[i] ? 1 : 0;
        }
    }
    return true;
}

// Finds every attribute name's group and the most of it in one contact,
// then numbers the columns; the total number of columns, or -1.
long buildColumns(ColumnTable& table, Contact* const* contacts, long count) {
    int groups[kMaxAttributes];
    int occurrences[kMaxAttributes];
    for (long c = 0; c < count; ++c) {
        if (!placeAttributes(table, contacts[c], groups, occurrences)) {
            return -1;
        }
        for (int i = 0; i < contacts[c]->attrsize; ++i) {
            ColumnGroup& group = table.groups[groups[i]];
            group.most = occurrences[i] + 1 > group.most ? occurrences[i] + 1 : group.most;
        }
    }
    long columns = kFixedFieldCount;
    for (int g = 0; g < table.groupCount; ++g) {
        table.groups[g].first = static_cast<int>(columns);
        columns += table.groups[g].most;
    }
    return columns;
}

bool needsQuotes(const char* text) {
    std::size_t length = std::strlen(text);
    if (length == 0) {
        return false;
    }
    bool blankEnd =
        text[0] == ' ' || text[0] == '\t' || text[length - 1] == ' ' || text[length - 1] == '\t';
    // ';' and tab too, so that the header is split by ',' whichever delimiter
    // the reader counts.
    return blankEnd || std::strpbrk(text, ",;\t\"\r\n") != nullptr;
}

}  // namespace

void writeCsvCell(FILE* out, const char* text) {
    if (!needsQuotes(text)) {
        std::fputs(text, out);
        return;
    }
    putc_unlocked('"', out);
    for (; *text != '\0'; ++text) {
        if (*text == '"') {
            putc_unlocked('"', out);
        }
        putc_unlocked(*text, out);
    }
    putc_unlocked('"', out);
}

void writeCsvRow(FILE* out, const char* const* cells, long columns) {
    for (long i = 0; i < columns; ++i) {
        if (i > 0) {
            putc_unlocked(',', out);
        }
        writeCsvCell(out, cells[i]);
    }
    putc_unlocked('\r', out);
    putc_unlocked('\n', out);
}

namespace {

void writeHeader(FILE* out, const ColumnTable& table, const char** cells, long columns) {
    for (int field = 0; field < kFixedFieldCount; ++field) {
        cells[field] = kFixedElements[field].name;
    }
    for (int g = 0; g < table.groupCount; ++g) {
        for (int k = 0; k < table.groups[g].most; ++k) {
            cells[table.groups[g].first + k] = table.groups[g].name;
        }
    }
    writeCsvRow(out, cells, columns);
}

bool writeContacts(FILE* out, ColumnTable& table, Contact* const* contacts, long count,
                   const char** cells, long columns, ProgressReport progress) {
    int groups[kMaxAttributes];
    int occurrences[kMaxAttributes];
    for (long c = 0; c < count; ++c) {
        const Contact* contact = contacts[c];
        for (long i = kFixedFieldCount; i < columns; ++i) {
            cells[i] = "";
        }
        cells[kLastNameField] = contact->last;
        cells[kFirstNameField] = contact->first;
        cells[kPhoneField] = contact->phone;
        if (!placeAttributes(table, contact, groups, occurrences)) {
            return false;
        }
        for (int i = 0; i < contact->attrsize; ++i) {
            cells[table.groups[groups[i]].first + occurrences[i]] = contact->list[i].value;
        }
        writeCsvRow(out, cells, columns);
        if (progress != nullptr) {
            progress(c + 1);
        }
    }
    return true;
}

}  // namespace

bool writeCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    ColumnTable table{nullptr, 0, nullptr, 0, 0};
    void* block = heapAllocate(sizeof(ColumnGroup) * kFirstSlots);
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    table.groups = static_cast<ColumnGroup*>(block);
    table.groupRoom = static_cast<int>(kFirstSlots);
    const char** cells = nullptr;
    bool written = false;
    long columns = allocateSlots(table, kFirstSlots) ? buildColumns(table, contacts, count) : -1;
    if (columns > 0) {
        cells = static_cast<const char**>(
            heapAllocate(sizeof(const char*) * static_cast<std::size_t>(columns)));
        if (cells == nullptr) {
            reportMessage("Error allocating memory");
        }
    }
    if (cells != nullptr) {
        flockfile(out);
        writeHeader(out, table, cells, columns);
        written = writeContacts(out, table, contacts, count, cells, columns, progress);
        funlockfile(out);
    }
    heapRelease(cells);
    heapRelease(table.slots);
    heapRelease(table.groups);
    return written && std::ferror(out) == 0;
}
