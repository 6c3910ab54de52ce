// SPDX-License-Identifier: GPL-3.0-or-later
// The header names of the big exporters and what their columns hold, as
// the CSV reader's classification of a header uses them.
#pragma once

#include <cstddef>

// What the cells of one column become.
enum class ColumnKind {
    kAttribute,  // an attribute named `name`
    kLastName,   // the last name
    kFirstName,  // the first name
    kFullName,   // the whole name, used when the row has no last or first name
    kPhone,      // a phone: the contact's phone or an attribute `name`
    kLabel,      // the label (type) of group `group`: "* Work"
    kValue,      // a value of group `group`, split at " ::: "
    kPart,       // part `part` of group `group`, joined with ", "
    kSplit,      // an attribute `name` per value, split at " ::: "
    kBirthYear,  // Thunderbird's birth date, in three columns
    kBirthMonth,
    kBirthDay,
    kUserField,    // Outlook's "User N": "name: value"
    kCustomLabel,  // Google's custom field: the attribute's name
    kCustomValue,  // and its value
    kEmailDetail   // Outlook's e-mail type and display name: passed over when they
                   // say no more than the address
};

// The parts of a joined group, in the order they are joined (the order of
// a vCard's ADR, then ORG's unit).
constexpr int kPartPostBox = 0;
constexpr int kPartExtended = 1;
constexpr int kPartStreet = 2;
constexpr int kPartCity = 5;
constexpr int kPartRegion = 6;
constexpr int kPartPostalCode = 7;
constexpr int kPartCountry = 8;
constexpr int kPartFormatted = 9;  // used only when no other part has text
constexpr int kPartCount = 10;

// The rank of a phone column when the contact's phone is chosen: the lowest
// rank wins, then the first column.
constexpr int kRankPreferred = 0;  // "Primary Phone", a label marked "* "
constexpr int kRankVoice = 1;      // a phone to talk on
constexpr int kRankOther = 2;      // a fax, a pager, a telex

// One column.
struct CsvColumn {
    ColumnKind kind;
    const char* name;        // the attribute's name (kAttribute, kPhone, kSplit, kValue's base);
                             // null: the header's own name
    int group;               // kLabel, kValue, kPart: its group; else -1
    int part;                // kPart: which part
    int rank;                // kPhone, kValue of phones: see kRank*
    const char* passedOver;  // a value that says nothing here ("0/0/00"), or null
};

// The groups every header has, whether or not its columns are there.
constexpr int kHomeAddress = 0;
constexpr int kWorkAddress = 1;
constexpr int kOtherAddress = 2;
constexpr int kOrganization = 3;
constexpr int kFixedGroups = 4;

constexpr int kNoGroup = -1;
constexpr int kStreet2 = kPartStreet + 1;
constexpr int kStreet3 = kPartStreet + 2;
constexpr int kOrgName = 0;  // an organization's parts: its name, then its unit
constexpr int kOrgUnit = 1;

inline constexpr CsvColumn attributeColumn(const char* name, const char* passedOver = nullptr) {
    return CsvColumn{ColumnKind::kAttribute, name, kNoGroup, 0, 0, passedOver};
}
inline constexpr CsvColumn phoneColumn(const char* name, int rank) {
    return CsvColumn{ColumnKind::kPhone, name, kNoGroup, 0, rank, nullptr};
}
inline constexpr CsvColumn partColumn(int group, int which) {
    return CsvColumn{ColumnKind::kPart, nullptr, group, which, 0, nullptr};
}
inline constexpr CsvColumn kindColumn(ColumnKind kind, const char* name = nullptr) {
    return CsvColumn{kind, name, kNoGroup, 0, 0, nullptr};
}

// The column a compared header name stands for, or null.
const CsvColumn* findAlias(const char* key);

// The type a label names: "* " and blanks at its ends dropped, in lower case,
// and Google's and Outlook's labels made vCard's types ("Mobile" is "cell",
// "Home Fax" "home,fax", "Other" none). Written to `type` (with its NUL,
// cut to `size`); whether the label began with the preferred mark "* ".
// The room for a label's type, with its NUL, that reading and writing both give labelType.
constexpr std::size_t kTypeSize = 64;
bool labelType(const char* label, std::size_t length, char* type, std::size_t size);
