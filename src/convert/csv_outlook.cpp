// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as Outlook's CSV: its 92 columns, each attribute in the
// column the reader takes back as that attribute, the others in "User 1" to
// "User 4" as "name: value". The columns' meanings come from the reader's
// own classification of the header, so that what is written reads back.
#include <cstring>

#include "convert/convert.h"
#include "convert/csv.h"
#include "convert/csv_columns.h"
#include "convert/csv_export.h"
#include "format/heap.h"

namespace {

// The header Outlook's desktop program exports and imports (File, Open &
// Export, Import/Export, Comma Separated Values).
constexpr const char* kOutlookHeader[] = {"Title",
                                          "First Name",
                                          "Middle Name",
                                          "Last Name",
                                          "Suffix",
                                          "Company",
                                          "Department",
                                          "Job Title",
                                          "Business Street",
                                          "Business Street 2",
                                          "Business Street 3",
                                          "Business City",
                                          "Business State",
                                          "Business Postal Code",
                                          "Business Country/Region",
                                          "Home Street",
                                          "Home Street 2",
                                          "Home Street 3",
                                          "Home City",
                                          "Home State",
                                          "Home Postal Code",
                                          "Home Country/Region",
                                          "Other Street",
                                          "Other Street 2",
                                          "Other Street 3",
                                          "Other City",
                                          "Other State",
                                          "Other Postal Code",
                                          "Other Country/Region",
                                          "Assistant's Phone",
                                          "Business Fax",
                                          "Business Phone",
                                          "Business Phone 2",
                                          "Callback",
                                          "Car Phone",
                                          "Company Main Phone",
                                          "Home Fax",
                                          "Home Phone",
                                          "Home Phone 2",
                                          "ISDN",
                                          "Mobile Phone",
                                          "Other Fax",
                                          "Other Phone",
                                          "Pager",
                                          "Primary Phone",
                                          "Radio Phone",
                                          "TTY/TDD Phone",
                                          "Telex",
                                          "Account",
                                          "Anniversary",
                                          "Assistant's Name",
                                          "Billing Information",
                                          "Birthday",
                                          "Business Address PO Box",
                                          "Categories",
                                          "Children",
                                          "Directory Server",
                                          "E-mail Address",
                                          "E-mail Type",
                                          "E-mail Display Name",
                                          "E-mail 2 Address",
                                          "E-mail 2 Type",
                                          "E-mail 2 Display Name",
                                          "E-mail 3 Address",
                                          "E-mail 3 Type",
                                          "E-mail 3 Display Name",
                                          "Gender",
                                          "Government ID Number",
                                          "Hobby",
                                          "Home Address PO Box",
                                          "Initials",
                                          "Internet Free Busy",
                                          "Keywords",
                                          "Language",
                                          "Location",
                                          "Manager's Name",
                                          "Mileage",
                                          "Notes",
                                          "Office Location",
                                          "Organizational ID Number",
                                          "Other Address PO Box",
                                          "Priority",
                                          "Private",
                                          "Profession",
                                          "Referred By",
                                          "Sensitivity",
                                          "Spouse",
                                          "User 1",
                                          "User 2",
                                          "User 3",
                                          "User 4",
                                          "Web Page"};
constexpr int kColumns = sizeof kOutlookHeader / sizeof kOutlookHeader[0];

// What each column of the header takes.
struct OutlookColumns {
    const char* names[kColumns];       // the attribute a column reads back as, or null
    const char* passedOver[kColumns];  // a value the reader passes over there, or null
    int first;                         // the first name's column
    int last;                          // the last name's
    int phone;                         // the contact's phone
};

// The attribute a column of the classified header reads back as.
const char* columnAttribute(const CsvColumns& classified, int column) {
    const CsvColumn& each = classified.columns[column];
    switch (each.kind) {
        case ColumnKind::kAttribute:
            return each.name != nullptr ? each.name : kOutlookHeader[column];
        case ColumnKind::kPhone:
            return each.rank == kRankPreferred ? nullptr : each.name;
        case ColumnKind::kPart: {
            const CsvGroup& group = classified.groups[each.group];
            if (std::strcmp(group.base, "org") == 0) {
                return each.part == 0 ? "org" : nullptr;
            }
            if (each.part != kPartStreet) {
                return nullptr;
            }
            return std::strcmp(group.type, "home") == 0   ? "address home"
                   : std::strcmp(group.type, "work") == 0 ? "address work"
                                                          : "address";
        }
        default:
            return nullptr;
    }
}

// Classifies the header as the reader would.
bool describeColumns(OutlookColumns* described) {
    CsvRecord header{};
    bool kept = true;
    for (int i = 0; i < kColumns && kept; ++i) {
        void* grown = heapResize(header.cells, sizeof(CsvCell) * static_cast<std::size_t>(i + 1));
        kept = grown != nullptr;
        if (kept) {
            header.cells = static_cast<CsvCell*>(grown);
            header.cells[i] = CsvCell{header.text.length, std::strlen(kOutlookHeader[i]), 1};
            header.count = i + 1;
            kept = appendText(&header.text, kOutlookHeader[i]);
        }
    }
    if (!kept) {
        reportMessage("Error allocating memory");
    }
    CsvColumns classified{};
    kept = kept && classifyColumns(header, &classified);
    for (int i = 0; i < kColumns && kept; ++i) {
        const CsvColumn& each = classified.columns[i];
        described->names[i] = columnAttribute(classified, i);
        described->passedOver[i] = each.passedOver;
        if (each.kind == ColumnKind::kFirstName) {
            described->first = i;
        } else if (each.kind == ColumnKind::kLastName) {
            described->last = i;
        } else if (each.kind == ColumnKind::kPhone && each.rank == kRankPreferred) {
            described->phone = i;
        } else if (each.kind == ColumnKind::kUserField) {
            described->names[i] = "";  // the mark of a user field
        }
    }
    releaseColumns(&classified);
    releaseRecord(&header);
    return kept;
}

bool isUserField(const OutlookColumns& columns, int column) {
    return columns.names[column] != nullptr && columns.names[column][0] == '\0';
}

// Whether every type of `column` (a name "base t1,t2") is among those of `name`.
bool typesWithin(const char* column, const char* name) {
    const char* types = std::strchr(column, ' ');
    const char* wanted = std::strchr(name, ' ');
    if (types == nullptr) {
        return true;
    }
    if (wanted == nullptr) {
        return false;
    }
    for (const char* type = types + 1; *type != '\0';) {
        std::size_t length = std::strcspn(type, ",");
        bool found = false;
        for (const char* each = wanted + 1; *each != '\0' && !found;) {
            std::size_t size = std::strcspn(each, ",");
            found = size == length && std::strncmp(each, type, length) == 0;
            each += size + (each[size] == ',' ? 1 : 0);
        }
        if (!found) {
            return false;
        }
        type += length + (type[length] == ',' ? 1 : 0);
    }
    return true;
}

int typeCount(const char* name) {
    const char* types = std::strchr(name, ' ');
    if (types == nullptr) {
        return 0;
    }
    int count = 1;
    for (const char* c = types; *c != '\0'; ++c) {
        count += *c == ',' ? 1 : 0;
    }
    return count;
}

// The free column for an attribute: one of its own name, else (with
// `loose`) one of its base whose types it has, the most of them. A contact
// without a phone puts no tel in a phone column, which would read back as
// its phone.
int freeColumn(const OutlookColumns& columns, const bool* used, const Contact* contact,
               const attribute& each, bool loose) {
    if (contact->phone[0] == '\0' && hasBase(each.name, "tel")) {
        return -1;
    }
    int best = -1;
    for (int i = 0; i < kColumns; ++i) {
        const char* name = columns.names[i];
        if (used[i] || name == nullptr || isUserField(columns, i) ||
            (columns.passedOver[i] != nullptr &&
             std::strcmp(each.value, columns.passedOver[i]) == 0)) {
            continue;
        }
        if (!loose) {
            if (std::strcmp(name, each.name) == 0) {
                return i;
            }
            continue;
        }
        std::size_t base = baseLengthOf(name);
        bool sameBase = std::strncmp(name, each.name, base) == 0 &&
                        baseLengthOf(each.name) == base && std::strcmp(name, "middle name") != 0;
        if (sameBase && typesWithin(name, each.name) &&
            (best < 0 || typeCount(name) > typeCount(columns.names[best]))) {
            best = i;
        }
    }
    return best;
}

// Places one attribute: in its column, else in a column of its base (its
// types reported), else in a user field, else reported.
bool placeAttribute(const OutlookColumns& columns, bool* used, ExportRow* row,
                    const Contact* contact, const attribute& each) {
    if (each.value[0] == '\0') {
        return true;  // an empty cell reads back as no attribute
    }
    int column = freeColumn(columns, used, contact, each, false);
    if (column < 0 && std::strchr(each.name, ' ') != nullptr) {
        column = freeColumn(columns, used, contact, each, true);
        if (column >= 0) {
            reportUnwritten(contact, each.name, FieldReason::kTypesNotWritten);
        }
    }
    if (column >= 0) {
        used[column] = true;
        row->cells[column] = each.value;
        return true;
    }
    for (int i = 0; i < kColumns; ++i) {
        if (!used[i] && isUserField(columns, i)) {
            used[i] = true;
            return setBuiltCell(row, i, each.name, ": ", each.value);
        }
    }
    reportUnwritten(contact, each.name, FieldReason::kNoColumn);
    return true;
}

bool writeContact(FILE* out, const OutlookColumns& columns, ExportRow* row,
                  const Contact* contact) {
    clearExportRow(row);
    bool used[kColumns] = {};
    row->cells[columns.first] = contact->first;
    row->cells[columns.last] = contact->last;
    row->cells[columns.phone] = contact->phone;
    used[columns.first] = used[columns.last] = used[columns.phone] = true;
    // Every attribute with a column of its own name first: a typed one must
    // not take the column of a later attribute of that very name.
    bool placed[kMaxAttributes] = {};
    for (int i = 0; i < contact->attrsize; ++i) {
        const attribute& each = contact->list[i];
        int column = each.value[0] == '\0' ? -1 : freeColumn(columns, used, contact, each, false);
        if (column >= 0) {
            used[column] = true;
            row->cells[column] = each.value;
            placed[i] = true;
        }
    }
    for (int i = 0; i < contact->attrsize; ++i) {
        if (!placed[i] && !placeAttribute(columns, used, row, contact, contact->list[i])) {
            return false;
        }
    }
    writeExportRow(out, row);
    return true;
}

}  // namespace

bool writeOutlookCsv(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    OutlookColumns columns{};
    ExportRow row{};
    bool written = describeColumns(&columns) && beginExportRow(&row, kColumns);
    if (written) {
        writeCsvRow(out, kOutlookHeader, kColumns);
    }
    for (long c = 0; c < count && written; ++c) {
        written = writeContact(out, columns, &row, contacts[c]);
        if (progress != nullptr) {
            progress(c + 1);
        }
    }
    releaseExportRow(&row);
    return written && std::ferror(out) == 0;
}
