// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as CSV: one column per attribute name and occurrence, in
// the order the names first appear.
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "convert/csv_cells.h"
#include "format/contacts_file_vocabulary.h"
#include "format/heap.h"

namespace {

constexpr std::size_t kFirstSlots = 64;                       // slots the name table first has
constexpr std::uint64_t kHashSpread = 0xff51afd7ed558ccdULL;  // an odd number of mixed bits
constexpr unsigned kHashShift = 29;  // the high bits of a product folded onto its low ones
constexpr unsigned kBitsPerByte = 8;
constexpr std::size_t kRecordGrowth = 4096;  // bytes the record of groups grows by, beside doubling
constexpr int kUnrecorded = 255;             // a group too far along for its byte: looked up again

// One attribute name's columns.
struct ColumnGroup {
    const char* name;    // the name, owned by the contact it first appeared in
    std::size_t length;  // its bytes
    std::uint64_t hash;  // hashName of it
    int most;            // the most attributes of this name in one contact
    int first;           // its first column
    long placing;        // the placeAttributes call that last met the name
    int met;             // how often that call met it
};

// The attribute names met so far and their column groups.
struct ColumnTable {
    int* slots;  // open-addressed: a group index, or -1; `slotCount` entries
    std::size_t slotCount;
    ColumnGroup* groups;  // in order of first appearance
    int groupCount;
    int groupRoom;
    long placings;  // calls of placeAttributes so far
};

// A name looked up: its bytes and their hash.
struct NameKey {
    const char* name;
    std::size_t length;
    std::uint64_t hash;
};

std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

std::uint64_t loadHalf(const char* bytes) {
    std::uint32_t half = 0;
    std::memcpy(&half, bytes, sizeof half);
    return half;
}

// Every attribute of every contact is looked up twice (for the columns,
// then for its row), and a loop over a name's bytes cost more than the
// rest of the lookup. So the hash is made of its length and of its first
// and last eight bytes (four, or each byte, for a shorter name), read at
// once and overlapping where the name is short; names alike in their
// middle bytes only share a hash, and their bytes tell them apart.
NameKey keyOf(const char* name) {
    std::size_t length = std::strlen(name);
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (length >= sizeof head) {
        head = loadWord(name);
        tail = loadWord(name + length - sizeof tail);
    } else if (length >= sizeof(std::uint32_t)) {
        head = loadHalf(name);
        tail = loadHalf(name + length - sizeof(std::uint32_t));
    } else if (length > 0) {
        head = static_cast<unsigned char>(name[0]) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(name[length / 2]))
                   << kBitsPerByte;
        tail = static_cast<unsigned char>(name[length - 1]);
    }
    std::uint64_t hash = (head ^ length) * kHashSpread;
    hash = (hash ^ (hash >> kHashShift) ^ tail) * kHashSpread;
    return NameKey{name, length, hash ^ (hash >> kHashShift)};
}

// The slot that holds `key`'s name, or the empty one where it would go.
std::size_t findSlot(const ColumnTable& table, const NameKey& key) {
    std::size_t slot = key.hash & (table.slotCount - 1);
    for (int group = table.slots[slot]; group >= 0; group = table.slots[slot]) {
        const ColumnGroup& each = table.groups[group];
        if (each.hash == key.hash && each.length == key.length &&
            std::memcmp(each.name, key.name, key.length) == 0) {
            break;
        }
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
        const ColumnGroup& each = table.groups[group];
        table.slots[findSlot(table, NameKey{each.name, each.length, each.hash})] = group;
    }
    return true;
}

// Adds the group of `key`'s name, in the empty `slot` findSlot gave it; its
// index, or -1 when memory ran out.
int addGroup(ColumnTable& table, const NameKey& key, std::size_t slot) {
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
    table.groups[table.groupCount] = ColumnGroup{key.name, key.length, key.hash, 0, 0, -1, 0};
    table.slots[slot] = table.groupCount++;
    return growSlots(table) ? table.groupCount - 1 : -1;
}

// The group of `name`, added when new; -1 when memory ran out. In line, with
// the adding apart: a list has few names, so nearly every look-up finds its
// group, and the call of one function doing both cost a tenth of a look-up.
inline int groupOf(ColumnTable& table, const char* name) {
    NameKey key = keyOf(name);
    std::size_t slot = findSlot(table, key);
    int group = table.slots[slot];
    return group >= 0 ? group : addGroup(table, key, slot);
}

// Gives each attribute of `contact` its group in `groups` and its
// occurrence of that name in `occurrences`. `recorded`, when there is
// one, holds the groups a first look-up found, each in a byte. Each group
// counts its own occurrences, under the number of this call: counting the
// attributes before each one that share its group was a loop over them all.
bool placeAttributes(ColumnTable& table, const Contact* contact, const std::uint8_t* recorded,
                     int* groups, int* occurrences) {
    long placing = table.placings++;
    for (int i = 0; i < contact->attrsize; ++i) {
        groups[i] = recorded != nullptr && recorded[i] != kUnrecorded
                        ? recorded[i]
                        : groupOf(table, contact->list[i].name);
        if (groups[i] < 0) {
            return false;
        }
        ColumnGroup& group = table.groups[groups[i]];
        if (group.placing != placing) {
            group.placing = placing;
            group.met = 0;
        }
        occurrences[i] = group.met++;
    }
    return true;
}

// Each attribute's group, a byte each, in the order of the contacts.
struct GroupRecord {
    std::uint8_t* bytes;
    std::size_t used;
    std::size_t room;
};

// Room for `more` bytes. The record grows as the columns are found: a pass
// to count the attributes first would visit every contact once more.
bool roomInRecord(GroupRecord& record, std::size_t more) {
    if (record.used + more <= record.room) {
        return true;
    }
    std::size_t room = record.room * 2 + kRecordGrowth;
    void* grown = heapResize(record.bytes, room);
    if (grown == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    record.bytes = static_cast<std::uint8_t*>(grown);
    record.room = room;
    return true;
}

// Finds every attribute name's group and the most of it in one contact,
// then numbers the columns; the total number of columns, or -1. Each
// attribute's group goes to `record`.
long buildColumns(ColumnTable& table, Contact* const* contacts, long count, GroupRecord& record) {
    int groups[kMaxAttributes];
    int occurrences[kMaxAttributes];
    for (long c = 0; c < count; ++c) {
        if (!placeAttributes(table, contacts[c], nullptr, groups, occurrences) ||
            !roomInRecord(record, static_cast<std::size_t>(contacts[c]->attrsize))) {
            return -1;
        }
        for (int i = 0; i < contacts[c]->attrsize; ++i) {
            record.bytes[record.used++] =
                static_cast<std::uint8_t>(groups[i] < kUnrecorded ? groups[i] : kUnrecorded);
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
                   const std::uint8_t* recorded, long columns, ProgressReport progress) {
    int groups[kMaxAttributes];
    int occurrences[kMaxAttributes];
    PlacedCell placed[kMaxAttributes];
    RowStage stage;  // the rows, one stage for all of them
    startStage(&stage, out);
    for (long c = 0; c < count; ++c) {
        const Contact* contact = contacts[c];
        if (!placeAttributes(table, contact, recorded, groups, occurrences)) {
            flushStage(&stage);
            return false;
        }
        recorded += contact->attrsize;
        for (int i = 0; i < contact->attrsize; ++i) {
            PlacedCell cell{table.groups[groups[i]].first + occurrences[i], contact->list[i].value};
            int j = i;  // insertion by column: a contact has few attributes
            for (; j > 0 && placed[j - 1].column > cell.column; --j) {
                placed[j] = placed[j - 1];
            }
            placed[j] = cell;
        }
        stageContactRow(&stage, contact, placed, contact->attrsize, columns);
        if (progress != nullptr) {
            progress(c + 1);
        }
    }
    flushStage(&stage);
    return true;
}

}  // namespace

bool writeCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    ColumnTable table{nullptr, 0, nullptr, 0, 0, 0};
    void* block = heapAllocate(sizeof(ColumnGroup) * kFirstSlots);
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    table.groups = static_cast<ColumnGroup*>(block);
    table.groupRoom = static_cast<int>(kFirstSlots);
    const char** cells = nullptr;
    bool written = false;
    // Each attribute's name was looked up twice, for the columns and for its
    // row, and the look-ups were a seventh of the work; a byte per attribute
    // keeps the first look-up's group (the usual list has few names) for the
    // row; a group past the byte's values is looked up again.
    GroupRecord record{nullptr, 0, 0};
    long columns =
        allocateSlots(table, kFirstSlots) ? buildColumns(table, contacts, count, record) : -1;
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
        written = writeContacts(out, table, contacts, count, record.bytes, columns, progress);
        funlockfile(out);
    }
    heapRelease(cells);
    heapRelease(record.bytes);
    heapRelease(table.slots);
    heapRelease(table.groups);
    return written && std::ferror(out) == 0;
}
