// SPDX-License-Identifier: GPL-3.0-or-later
// The header names the big exporters write, matched to the contacts file's
// fields and attribute names. A name is compared in ASCII lower case without
// blanks, '-', '_' and '.', so "E-mail Address" and "email_address" are one.
#include "convert/csv_columns.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv_aliases.h"
#include "format/contacts_file_vocabulary.h"
#include "format/heap.h"

namespace {

constexpr std::size_t kKeySize = 40;  // longest name compared with the table, with its NUL
constexpr int kLookBack = 16;         // groups searched for a numbered column's partners
constexpr int kFirstGroupRoom = 16;
constexpr int kMostNumber = 100000;
constexpr int kDecimalBase = 10;  // a group's N stops growing here

// The numbered kinds of Google's "Kind N - Part" columns.
struct NumberedKind {
    const char* key;   // the kind as compared
    const char* base;  // the attribute's name before its types; null: a custom field
    bool phone;
};

constexpr NumberedKind kNumberedKinds[] = {
    {"email", "email", false},      {"phone", "tel", true},          {"address", "address", false},
    {"organization", "org", false}, {"website", "url", false},       {"relation", "related", false},
    {"event", "event", false},      {"customfield", nullptr, false},
};

// The parts of an address or an organization in Google's columns.
struct NumberedPart {
    const char* key;
    int part;
};

constexpr NumberedPart kAddressParts[] = {
    {"formatted", kPartFormatted}, {"street", kPartStreet},
    {"city", kPartCity},           {"pobox", kPartPostBox},
    {"region", kPartRegion},       {"postalcode", kPartPostalCode},
    {"country", kPartCountry},     {"extendedaddress", kPartExtended},
};

// The compared form of a header name; false when it is too long for any
// name of the table.
bool compareKey(const char* bytes, std::size_t length, char (&key)[kKeySize]) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == ' ' || c == '-' || c == '_' || c == '.') {
            continue;
        }
        if (kept == kKeySize - 1) {
            return false;
        }
        key[kept++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    key[kept] = '\0';
    return true;
}

bool headerHas(const CsvRecord& header, const char* wanted) {
    char key[kKeySize];
    for (int i = 0; i < header.count; ++i) {
        if (compareKey(cellBytes(header, i), header.cells[i].length, key) &&
            std::strcmp(key, wanted) == 0) {
            return true;
        }
    }
    return false;
}

bool addGroup(CsvColumns* columns, const CsvGroup& group) {
    if (columns->groupCount == columns->groupRoom) {
        int room = columns->groupRoom == 0 ? kFirstGroupRoom : columns->groupRoom * 2;
        void* grown =
            heapResize(columns->groups, sizeof(CsvGroup) * static_cast<std::size_t>(room));
        if (grown == nullptr) {
            reportMessage("Error allocating memory");
            return false;
        }
        columns->groups = static_cast<CsvGroup*>(grown);
        columns->groupRoom = room;
    }
    columns->groups[columns->groupCount++] = group;
    return true;
}

// The group of a numbered column: one of the last few, or a new one; -1
// when memory ran out. Every exporter writes a group's columns side by side.
int numberedGroup(CsvColumns* columns, int kind, int number) {
    int oldest = columns->groupCount - kLookBack;
    for (int g = columns->groupCount - 1; g >= kFixedGroups && g >= oldest; --g) {
        if (columns->groups[g].kind == kind && columns->groups[g].number == number) {
            return g;
        }
    }
    const NumberedKind& numbered = kNumberedKinds[kind];
    if (!addGroup(columns, CsvGroup{numbered.base, "", numbered.phone, number, kind, kNoGroup})) {
        return -1;
    }
    return columns->groupCount - 1;
}

// The column of a part of a numbered group, by the part's compared name.
CsvColumn numberedColumn(int kind, const char* partKey, bool* grouped) {
    *grouped = true;
    bool custom = kNumberedKinds[kind].base == nullptr;
    if (std::strcmp(partKey, "type") == 0 || std::strcmp(partKey, "label") == 0) {
        return kindColumn(custom ? ColumnKind::kCustomLabel : ColumnKind::kLabel);
    }
    if (std::strcmp(partKey, "value") == 0) {
        return kindColumn(custom ? ColumnKind::kCustomValue : ColumnKind::kValue);
    }
    const char* base = kNumberedKinds[kind].base;
    if (base != nullptr && std::strcmp(base, "address") == 0) {
        for (const NumberedPart& each : kAddressParts) {
            if (std::strcmp(partKey, each.key) == 0) {
                return partColumn(kNoGroup, each.part);
            }
        }
    }
    if (base != nullptr && std::strcmp(base, "org") == 0) {
        if (std::strcmp(partKey, "name") == 0) {
            return partColumn(kNoGroup, kOrgName);
        }
        if (std::strcmp(partKey, "department") == 0) {
            return partColumn(kNoGroup, kOrgUnit);
        }
        if (std::strcmp(partKey, "title") == 0) {
            *grouped = false;
            return attributeColumn("title");
        }
    }
    *grouped = false;
    return attributeColumn(nullptr);
}

// A Google "Kind N - Part" column; false when `key` is none, else `*failed`
// tells whether memory ran out.
bool numberedAlias(CsvColumns* columns, const char* key, int index, CsvColumn* column,
                   bool* failed) {
    for (int kind = 0; kind < static_cast<int>(sizeof kNumberedKinds / sizeof kNumberedKinds[0]);
         ++kind) {
        std::size_t length = std::strlen(kNumberedKinds[kind].key);
        const char* digits = key + length;
        if (std::strncmp(key, kNumberedKinds[kind].key, length) != 0 || *digits < '1' ||
            *digits > '9') {
            continue;
        }
        int number = 0;
        const char* rest = digits;
        for (; *rest >= '0' && *rest <= '9' && number < kMostNumber; ++rest) {
            number = number * kDecimalBase + (*rest - '0');
        }
        bool grouped = false;
        *column = numberedColumn(kind, rest, &grouped);
        if (grouped) {
            column->group = numberedGroup(columns, kind, number);
            column->rank = kRankVoice;
            *failed = column->group < 0;
        }
        bool label = column->kind == ColumnKind::kLabel || column->kind == ColumnKind::kCustomLabel;
        if (grouped && label && !*failed) {
            columns->groups[column->group].label = index;
        }
        return true;
    }
    return false;
}

// What one header cell names.
CsvColumn aliasColumn(const CsvRecord& header, int index, bool jobTitle, bool homeStreet,
                      bool businessStreet, CsvColumns* columns, bool* failed) {
    const char* bytes = cellBytes(header, index);
    std::size_t length = header.cells[index].length;
    char key[kKeySize];
    if (!compareKey(bytes, length, key)) {
        return attributeColumn(nullptr);
    }
    if (length == sizeof "birth day" - 1 && strncasecmp(bytes, "birth day", length) == 0) {
        return kindColumn(ColumnKind::kBirthDay);
    }
    // Outlook's "Title" is the name's prefix: its job title has a column of its own.
    if (std::strcmp(key, "title") == 0) {
        return jobTitle ? attributeColumn("prefix") : attributeColumn("title");
    }
    // "Home Address" is Thunderbird's first street line, Google's Outlook
    // export's whole address beside its street.
    if (std::strcmp(key, "homeaddress") == 0) {
        return partColumn(kHomeAddress, homeStreet ? kPartFormatted : kPartStreet);
    }
    if (std::strcmp(key, "workaddress") == 0 || std::strcmp(key, "businessaddress") == 0) {
        return partColumn(kWorkAddress, businessStreet ? kPartFormatted : kPartStreet);
    }
    if (std::strcmp(key, "otheraddress") == 0) {
        return partColumn(kOtherAddress, kPartFormatted);
    }
    // Google's "E-mail 2 - Type" compares as Outlook's "E-mail 2 Type": the
    // " - " tells them apart.
    CsvColumn column = attributeColumn(nullptr);
    bool numbered = length >= 3 && memmem(bytes, length, " - ", 3) != nullptr;
    if (numbered && numberedAlias(columns, key, index, &column, failed)) {
        return column;
    }
    const CsvColumn* alias = findAlias(key);
    return alias != nullptr ? *alias : column;
}

bool namesKnown(const CsvColumn& column, const CsvColumns& columns) {
    switch (column.kind) {
        case ColumnKind::kLastName:
        case ColumnKind::kFirstName:
        case ColumnKind::kFullName:
        case ColumnKind::kPhone:
            return true;
        case ColumnKind::kAttribute:
            return column.name != nullptr && std::strcmp(column.name, "email") == 0;
        case ColumnKind::kValue: {
            const CsvGroup& group = columns.groups[column.group];
            return group.phone || std::strcmp(group.base, "email") == 0;
        }
        default:
            return false;
    }
}

bool isExact(const CsvRecord& header) {
    if (header.count < kFixedFieldCount) {
        return false;
    }
    for (int field = 0; field < kFixedFieldCount; ++field) {
        const FixedElement& fixed = kFixedElements[field];
        if (header.cells[field].length != static_cast<std::size_t>(fixed.length) ||
            std::memcmp(cellBytes(header, field), fixed.name, header.cells[field].length) != 0) {
            return false;
        }
    }
    return true;
}

bool addFixedGroups(CsvColumns* columns) {
    return addGroup(columns, CsvGroup{"address", "home", false, kNoGroup, kNoGroup, kNoGroup}) &&
           addGroup(columns, CsvGroup{"address", "work", false, kNoGroup, kNoGroup, kNoGroup}) &&
           addGroup(columns, CsvGroup{"address", "", false, kNoGroup, kNoGroup, kNoGroup}) &&
           addGroup(columns, CsvGroup{"org", "", false, kNoGroup, kNoGroup, kNoGroup});
}

// Lists the part columns so that each group's parts come together, in the
// order they are joined.
bool orderParts(CsvColumns* columns) {
    int count = 0;
    for (int i = 0; i < columns->count; ++i) {
        count += columns->columns[i].kind == ColumnKind::kPart ? 1 : 0;
    }
    void* block = heapAllocate(sizeof(int) * static_cast<std::size_t>(count + 1));
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    columns->partOrder = static_cast<int*>(block);
    for (int i = 0; i < columns->count; ++i) {
        if (columns->columns[i].kind == ColumnKind::kPart) {
            columns->partOrder[columns->partCount++] = i;
        }
    }
    const CsvColumn* all = columns->columns;
    std::sort(columns->partOrder, columns->partOrder + count, [all](int a, int b) {
        if (all[a].group != all[b].group) {
            return all[a].group < all[b].group;
        }
        return all[a].part != all[b].part ? all[a].part < all[b].part : a < b;
    });
    return true;
}

// Finds once whether each column's header cell passes as an attribute's
// name: the plain CSV's rows give each attribute that name, and asking for
// every cell of every row was a tenth of a row's work. Only the plain CSV's
// header is checked.
bool checkNames(const CsvRecord& header, CsvColumns* columns) {
    if (!columns->exact) {
        return true;
    }
    void* block = heapAllocate(sizeof(bool) * static_cast<std::size_t>(header.count));
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    columns->namesPass = static_cast<bool*>(block);
    for (int i = 0; i < header.count; ++i) {
        columns->namesPass[i] = attributeNamePasses(cellBytes(header, i), header.cells[i].length);
    }
    return true;
}

}  // namespace

bool classifyColumns(const CsvRecord& header, CsvColumns* columns) {
    *columns = CsvColumns{};
    void* block = heapAllocate(sizeof(CsvColumn) * static_cast<std::size_t>(header.count));
    if (block == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    columns->columns = static_cast<CsvColumn*>(block);
    columns->count = header.count;
    if (!addFixedGroups(columns)) {
        return false;
    }
    columns->exact = isExact(header);
    bool jobTitle = !columns->exact && headerHas(header, "jobtitle");
    bool homeStreet = !columns->exact && headerHas(header, "homestreet");
    bool businessStreet = !columns->exact && headerHas(header, "businessstreet");
    bool failed = false;
    for (int i = 0; i < header.count && !failed; ++i) {
        CsvColumn& column = columns->columns[i];
        if (columns->exact) {
            column = i < kFixedFieldCount
                         ? kindColumn(i == kLastNameField    ? ColumnKind::kLastName
                                      : i == kFirstNameField ? ColumnKind::kFirstName
                                                             : ColumnKind::kPhone,
                                      "tel")
                         : attributeColumn(nullptr);
            column.rank = kRankPreferred;
        } else {
            column = aliasColumn(header, i, jobTitle, homeStreet, businessStreet, columns, &failed);
        }
        columns->known = columns->known || (!failed && namesKnown(column, *columns));
    }
    return !failed && orderParts(columns) && checkNames(header, columns);
}

void releaseColumns(CsvColumns* columns) {
    heapRelease(columns->namesPass);
    heapRelease(columns->partOrder);
    heapRelease(columns->columns);
    heapRelease(columns->groups);
    *columns = CsvColumns{};
}
