// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as Google Contacts' CSV: its fixed columns, then as many
// numbered groups of each kind ("E-mail 1 - Label", "E-mail 1 - Value", ...)
// as the contact with the most needs; an attribute with no column of its
// own goes to a custom field.
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "convert/csv_export.h"
#include "format/heap.h"

namespace {

// The fixed columns of Google's current export, and the attribute each
// takes ("=": an attribute of the column's own name; null: none).
struct FixedColumn {
    const char* header;
    const char* name;
};

constexpr FixedColumn kFixed[] = {
    {"First Name", nullptr},
    {"Middle Name", "middle name"},
    {"Last Name", nullptr},
    {"Phonetic First Name", "="},
    {"Phonetic Middle Name", "="},
    {"Phonetic Last Name", "="},
    {"Name Prefix", "prefix"},
    {"Name Suffix", "suffix"},
    {"Nickname", "nickname"},
    {"File As", "="},
    {"Organization Name", "org"},
    {"Organization Title", "title"},
    {"Organization Department", nullptr},
    {"Birthday", "birthday"},
    {"Notes", "note"},
    {"Photo", "photo"},
    {"Labels", "categories"},
};
constexpr int kFixedCount = sizeof kFixed / sizeof kFixed[0];
constexpr int kFirstColumn = 0;
constexpr int kLastColumn = 2;
constexpr int kLabelsColumn = 16;

// The numbered groups, in the order they follow the fixed columns.
struct GroupKind {
    const char* title;  // "E-mail"
    const char* base;   // the attributes' name before their types; null: any (custom)
    const char* const* parts;
    int width;      // columns per group
    int valuePart;  // the column of the value within the group
};

constexpr const char* kPairParts[] = {"Label", "Value"};
constexpr const char* kAddressParts[] = {"Label",       "Formatted", "Street",
                                         "City",        "PO Box",    "Region",
                                         "Postal Code", "Country",   "Extended Address"};
constexpr int kAddressStreet = 2;

constexpr GroupKind kKinds[] = {
    {"E-mail", "email", kPairParts, 2, 1},
    {"Phone", "tel", kPairParts, 2, 1},
    {"Address", "address", kAddressParts, 9, kAddressStreet},
    {"Relation", "related", kPairParts, 2, 1},
    {"Website", "url", kPairParts, 2, 1},
    {"Event", "event", kPairParts, 2, 1},
    {"Custom Field", nullptr, kPairParts, 2, 1},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kPhoneKind = 1;
constexpr int kEventKind = 5;
constexpr int kCustomKind = 6;
constexpr std::size_t kLabelSize = 64;
constexpr char kSplitMark[] = " ::: ";  // the reader splits a value here

// Where one attribute goes.
struct Placement {
    int kind;                // a group kind, or -1 for a fixed column
    int column;              // the fixed column
    char label[kLabelSize];  // the group's label; a custom field's is the name
    const char* value;
    const char* name;  // a custom field's label
};

// A contact's placements: the phone first when it has one.
struct Plan {
    Placement items[kMaxAttributes + 1];
    int count;
    int perKind[kKindCount];
};

int fixedColumnOf(const attribute& each) {
    for (int i = 0; i < kFixedCount; ++i) {
        const char* name = kFixed[i].name;
        if (name == nullptr) {
            continue;
        }
        if (std::strcmp(name, "=") == 0 ? std::strcmp(kFixed[i].header, each.name) == 0
                                        : std::strcmp(name, each.name) == 0) {
            return i;
        }
    }
    return -1;
}

// The group kind an attribute's name belongs to, with its label, or -1.
int groupOf(const attribute& each, char* label) {
    if (std::strcmp(each.name, "anniversary") == 0) {
        std::strcpy(label, "Anniversary");
        return kEventKind;
    }
    for (int kind = 0; kind < kCustomKind; ++kind) {
        if (!hasBase(each.name, kKinds[kind].base)) {
            continue;
        }
        const char* blank = std::strchr(each.name, ' ');
        if (blank != nullptr && blank[1] == '\0') {
            return -1;  // "tel " would read back as "tel"
        }
        const char* type = blank == nullptr ? "" : blank + 1;
        bool eventNamed = kind == kEventKind && std::strcmp(type, "anniversary") == 0;
        return labelOfType(type, label, kLabelSize) && !eventNamed ? kind : -1;
    }
    return -1;
}

void add(Plan* plan, int kind, int column, const char* label, const char* value, const char* name) {
    Placement& item = plan->items[plan->count++];
    item = Placement{kind, column, {}, value, name};
    std::snprintf(item.label, sizeof item.label, "%s", label);
    if (kind >= 0) {
        ++plan->perKind[kind];
    }
}

// Where each attribute of `contact` goes. The phone is the group marked
// "* ", its type in the label.
void planContact(const Contact* contact, Plan* plan) {
    *plan = Plan{};
    bool used[kFixedCount] = {};
    const char* phoneType = nullptr;
    bool tels = contact->phone[0] != '\0';
    for (int i = 0; i < contact->attrsize; ++i) {
        const attribute& each = contact->list[i];
        tels = tels || hasBase(each.name, "tel");
        if (std::strcmp(each.name, "phone type") == 0 && phoneType == nullptr) {
            phoneType = each.value;
        }
    }
    char label[kLabelSize];
    if (tels) {
        char typeLabel[kLabelSize] = "";
        bool typed = phoneType != nullptr && labelOfType(phoneType, typeLabel, kLabelSize) &&
                     phoneType[0] != '\0';
        phoneType = typed ? phoneType : nullptr;  // else a custom field
        std::snprintf(label, sizeof label, "* %s", typed ? typeLabel : "");
        add(plan, kPhoneKind, -1, label, contact->phone, nullptr);
    } else {
        phoneType = nullptr;  // no phone group carries it: a custom field does
    }
    for (int i = 0; i < contact->attrsize; ++i) {
        const attribute& each = contact->list[i];
        if (each.value[0] == '\0' || (phoneType == each.value)) {
            continue;  // an empty cell reads back as no attribute
        }
        bool splits = std::strstr(each.value, kSplitMark) != nullptr;
        int column = fixedColumnOf(each);
        bool joined = column == kLabelsColumn;
        if (column >= 0 && (!used[column] || joined) && !(joined && splits) &&
            !(std::strcmp(each.value, "0/0/00") == 0)) {
            used[column] = true;
            add(plan, -1, column, "", each.value, nullptr);
            continue;
        }
        int kind = splits ? -1 : groupOf(each, label);
        if (kind >= 0) {
            add(plan, kind, -1, label, each.value, nullptr);
        } else {
            add(plan, kCustomKind, -1, "", each.value, each.name);
        }
    }
}

// The header: the fixed columns, then `groups[kind]` groups of each kind.
bool buildHeader(const int* groups, ExportRow* header, long* firstOfKind) {
    long columns = kFixedCount;
    for (int kind = 0; kind < kKindCount; ++kind) {
        firstOfKind[kind] = columns;
        columns += static_cast<long>(groups[kind]) * kKinds[kind].width;
    }
    if (!beginExportRow(header, columns)) {
        return false;
    }
    for (int i = 0; i < kFixedCount; ++i) {
        header->cells[i] = kFixed[i].header;
    }
    for (int kind = 0; kind < kKindCount; ++kind) {
        const GroupKind& each = kKinds[kind];
        for (int n = 0; n < groups[kind]; ++n) {
            for (int p = 0; p < each.width; ++p) {
                char title[kLabelSize];
                std::snprintf(title, sizeof title, "%s %d - ", each.title, n + 1);
                long column = firstOfKind[kind] + static_cast<long>(n) * each.width + p;
                if (!setBuiltCell(header, column, title, "", each.parts[p])) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool fillRow(const Contact* contact, const Plan& plan, const long* firstOfKind, ExportRow* row) {
    clearExportRow(row);
    row->cells[kFirstColumn] = contact->first;
    row->cells[kLastColumn] = contact->last;
    int placed[kKindCount] = {};
    for (int i = 0; i < plan.count; ++i) {
        const Placement& item = plan.items[i];
        if (item.kind < 0) {
            bool more = row->builtAt[item.column] > 0 || row->cells[item.column][0] != '\0';
            if (item.column == kLabelsColumn && more) {
                const char* before = row->builtAt[item.column] > 0
                                         ? row->built.bytes + row->builtAt[item.column] - 1
                                         : row->cells[item.column];
                char* copy = copyText(before, std::strlen(before));
                bool kept =
                    copy != nullptr && setBuiltCell(row, item.column, copy, kSplitMark, item.value);
                heapRelease(copy);
                if (!kept) {
                    return false;
                }
                continue;
            }
            row->cells[item.column] = item.value;
            continue;
        }
        const GroupKind& kind = kKinds[item.kind];
        long first = firstOfKind[item.kind] + static_cast<long>(placed[item.kind]++) * kind.width;
        row->cells[first + kind.valuePart] = item.value;
        if (item.kind == kCustomKind) {
            row->cells[first] = item.name;
        } else if (!setBuiltCell(row, first, item.label, "", "")) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeGoogleCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    int groups[kKindCount] = {};
    Plan plan{};
    for (long c = 0; c < count; ++c) {
        planContact(contacts[c], &plan);
        for (int kind = 0; kind < kKindCount; ++kind) {
            groups[kind] = plan.perKind[kind] > groups[kind] ? plan.perKind[kind] : groups[kind];
        }
    }
    ExportRow header{};
    ExportRow row{};
    long firstOfKind[kKindCount];
    bool written =
        buildHeader(groups, &header, firstOfKind) && beginExportRow(&row, header.columns);
    if (written) {
        writeExportRow(out, &header);
    }
    for (long c = 0; c < count && written; ++c) {
        planContact(contacts[c], &plan);
        written = fillRow(contacts[c], plan, firstOfKind, &row);
        if (written) {
            writeExportRow(out, &row);
        }
        if (progress != nullptr) {
            progress(c + 1);
        }
    }
    releaseExportRow(&header);
    releaseExportRow(&row);
    return written && std::ferror(out) == 0;
}
