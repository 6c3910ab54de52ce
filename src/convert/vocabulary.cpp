// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's vocabulary of attribute names: splitting a name into its
// kind and types, and the vCard properties the kinds are written as.
#include "convert/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The versions a property is part of.
constexpr unsigned kIn40 = 1U;
constexpr unsigned kIn30 = 2U;
constexpr unsigned kIn21 = 4U;
constexpr unsigned kInAll = kIn40 | kIn30 | kIn21;
constexpr unsigned kIn40And30 = kIn40 | kIn30;

// One property of the table, with the versions that have it and the lengths
// of its two names, which a look-up compares first: most rows differ there.
struct TableRow {
    PropertyName name;            // the property and its attribute
    unsigned versions;            // kIn40, kIn30, kIn21 as the versions have it
    std::size_t propertyLength;   // bytes of name.property
    std::size_t attributeLength;  // bytes of name.attribute
};

constexpr TableRow row(PropertyName name, unsigned versions) {
    return TableRow{name, versions, std::char_traits<char>::length(name.property),
                    std::char_traits<char>::length(name.attribute)};
}

// RFC 6350's properties that carry a contact's data, each with the name a
// reader gives it. Left out: the card's frame and what describes the file
// (BEGIN, END, VERSION, PRODID, REV), the name fields (N, FN), the binary
// ones (PHOTO, LOGO, SOUND, KEY), and KIND, MEMBER, XML and CLIENTPIDMAP,
// which describe the card rather than hold a text of the contact. FBURL,
// CALADRURI, CALURI and IMPP are 3.0's through RFC 2739 and RFC 4770.
constexpr TableRow kProperties[] = {
    row({"EMAIL", kEmailAttribute, PropertyValue::kText, "", ""}, kInAll),
    row({"TEL", kTelAttribute, PropertyValue::kTel, "", ""}, kInAll),
    row({"ADR", kAddressAttribute, PropertyValue::kStructured, ";;", ";;;;"}, kInAll),
    row({"URL", kUrlAttribute, PropertyValue::kText, "", ""}, kInAll),
    row({"ORG", kOrgAttribute, PropertyValue::kStructured, "", ""}, kInAll),
    row({"TITLE", kTitleAttribute, PropertyValue::kText, "", ""}, kInAll),
    row({"BDAY", kBirthdayAttribute, PropertyValue::kText, "", ""}, kInAll),
    row({"NOTE", kNoteAttribute, PropertyValue::kText, "", ""}, kInAll),
    row({"NICKNAME", kNicknameAttribute, PropertyValue::kText, "", ""}, kIn40And30),
    row({"SOURCE", "source", PropertyValue::kText, "", ""}, kIn40And30),
    row({"ANNIVERSARY", "anniversary", PropertyValue::kText, "", ""}, kIn40),
    row({"GENDER", "gender", PropertyValue::kText, "", ""}, kIn40),
    row({"IMPP", "impp", PropertyValue::kText, "", ""}, kIn40And30),
    row({"LANG", "lang", PropertyValue::kText, "", ""}, kIn40),
    row({"TZ", "tz", PropertyValue::kText, "", ""}, kInAll),
    row({"GEO", "geo", PropertyValue::kText, "", ""}, kInAll),
    row({"ROLE", "role", PropertyValue::kText, "", ""}, kInAll),
    row({"RELATED", "related", PropertyValue::kText, "", ""}, kIn40),
    row({"CATEGORIES", "categories", PropertyValue::kText, "", ""}, kIn40And30),
    row({"UID", "uid", PropertyValue::kText, "", ""}, kInAll),
    row({"FBURL", "fburl", PropertyValue::kText, "", ""}, kIn40And30),
    row({"CALADRURI", "caladruri", PropertyValue::kText, "", ""}, kIn40And30),
    row({"CALURI", "caluri", PropertyValue::kText, "", ""}, kIn40And30),
};

constexpr const char* kFileProperties[] = {"VERSION", "PRODID", "REV"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `length` bytes equal `word` in ASCII case. The walk stops at the
// first byte that differs, without measuring `word` first: the table's
// look-ups compare a name with every row, and most differ at once.
bool sameInAnyCase(const char* bytes, std::size_t length, const char* word) {
    for (std::size_t i = 0; i < length; ++i) {
        if (word[i] == '\0' || lower(bytes[i]) != lower(word[i])) {
            return false;
        }
    }
    return word[length] == '\0';
}

bool isTypeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

unsigned versionBit(VcardVersion version) {
    switch (version) {
        case VcardVersion::k40:
            return kIn40;
        case VcardVersion::k30:
            return kIn30;
        case VcardVersion::k21:
            return kIn21;
    }
    return kIn40;
}

}  // namespace

bool isTypeList(const char* types, std::size_t length) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && types[i] != ',') {
            if (!isTypeByte(types[i])) {
                return false;
            }
            continue;
        }
        std::size_t itemLength = i - start;
        if (itemLength == 0 || (itemLength == 4 && std::memcmp(types + start, "pref", 4) == 0)) {
            return false;
        }
        start = i + 1;
    }
    return true;
}

AttributeName splitAttributeName(const char* name, std::size_t length) {
    const auto* blank = static_cast<const char*>(std::memchr(name, ' ', length));
    if (blank != nullptr && blank > name) {
        auto kindLength = static_cast<std::size_t>(blank - name);
        const char* types = blank + 1;
        std::size_t typesLength = length - kindLength - 1;
        if (isTypeList(types, typesLength)) {
            return AttributeName{name, kindLength, types, typesLength};
        }
    }
    return AttributeName{name, length, name + length, 0};
}

const PropertyName* propertyOfKind(const char* kind, std::size_t length, VcardVersion version) {
    unsigned bit = versionBit(version);
    for (const TableRow& row : kProperties) {
        if ((row.versions & bit) == 0) {
            continue;
        }
        if ((length == row.attributeLength && sameInAnyCase(kind, length, row.name.attribute)) ||
            (length == row.propertyLength && sameInAnyCase(kind, length, row.name.property))) {
            return &row.name;
        }
    }
    return nullptr;
}

const PropertyName* propertyNamed(const char* name, std::size_t length) {
    for (const TableRow& row : kProperties) {
        if (length == row.propertyLength && sameInAnyCase(name, length, row.name.property)) {
            return &row.name;
        }
    }
    return nullptr;
}

bool describesTheFile(const char* name, std::size_t length) {
    return std::any_of(
        std::begin(kFileProperties), std::end(kFileProperties),
        [name, length](const char* property) { return sameInAnyCase(name, length, property); });
}
