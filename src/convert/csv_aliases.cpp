// SPDX-License-Identifier: GPL-3.0-or-later
// The header names of the plain CSV, Google Contacts, Outlook and
// Thunderbird, compared in ASCII lower case without blanks, '-', '_' and '.'.
#include "convert/csv_aliases.h"

#include <cstdio>
#include <cstring>

namespace {

// One header name of the table.
struct Alias {
    const char* key;  // the name as compared
    CsvColumn column;
};

constexpr Alias kAliases[] = {
    {"lastname", kindColumn(ColumnKind::kLastName)},
    {"familyname", kindColumn(ColumnKind::kLastName)},
    {"surname", kindColumn(ColumnKind::kLastName)},
    {"firstname", kindColumn(ColumnKind::kFirstName)},
    {"givenname", kindColumn(ColumnKind::kFirstName)},
    {"name", kindColumn(ColumnKind::kFullName)},
    {"displayname", kindColumn(ColumnKind::kFullName)},
    {"fullname", kindColumn(ColumnKind::kFullName)},
    {"middlename", attributeColumn("middle name")},
    {"additionalname", attributeColumn("middle name")},
    {"nameprefix", attributeColumn("prefix")},
    {"prefix", attributeColumn("prefix")},
    {"namesuffix", attributeColumn("suffix")},
    {"suffix", attributeColumn("suffix")},
    {"nickname", attributeColumn("nickname")},
    {"phone", phoneColumn("tel", kRankVoice)},
    {"phonenumber", phoneColumn("tel", kRankVoice)},
    {"telephone", phoneColumn("tel", kRankVoice)},
    {"otherphone", phoneColumn("tel", kRankVoice)},
    {"primaryphone", phoneColumn("tel", kRankPreferred)},
    {"mobile", phoneColumn("tel cell", kRankVoice)},
    {"mobilephone", phoneColumn("tel cell", kRankVoice)},
    {"mobilenumber", phoneColumn("tel cell", kRankVoice)},
    {"cell", phoneColumn("tel cell", kRankVoice)},
    {"cellphone", phoneColumn("tel cell", kRankVoice)},
    {"homephone", phoneColumn("tel home", kRankVoice)},
    {"homephone2", phoneColumn("tel home", kRankVoice)},
    {"businessphone", phoneColumn("tel work", kRankVoice)},
    {"businessphone2", phoneColumn("tel work", kRankVoice)},
    {"workphone", phoneColumn("tel work", kRankVoice)},
    {"carphone", phoneColumn("tel car", kRankVoice)},
    {"companymainphone", phoneColumn("tel main", kRankVoice)},
    {"assistant'sphone", phoneColumn("tel assistant", kRankVoice)},
    {"callback", phoneColumn("tel callback", kRankVoice)},
    {"radiophone", phoneColumn("tel radio", kRankVoice)},
    {"fax", phoneColumn("tel fax", kRankOther)},
    {"faxnumber", phoneColumn("tel fax", kRankOther)},
    {"otherfax", phoneColumn("tel fax", kRankOther)},
    {"homefax", phoneColumn("tel home,fax", kRankOther)},
    {"businessfax", phoneColumn("tel work,fax", kRankOther)},
    {"workfax", phoneColumn("tel work,fax", kRankOther)},
    {"pager", phoneColumn("tel pager", kRankOther)},
    {"pagernumber", phoneColumn("tel pager", kRankOther)},
    {"isdn", phoneColumn("tel isdn", kRankOther)},
    {"tty/tddphone", phoneColumn("tel textphone", kRankOther)},
    {"telex", phoneColumn("tel telex", kRankOther)},
    {"email", attributeColumn("email")},
    {"emailaddress", attributeColumn("email")},
    {"email2address", attributeColumn("email")},
    {"email3address", attributeColumn("email")},
    {"primaryemail", attributeColumn("email")},
    {"secondaryemail", attributeColumn("email")},
    {"emailtype", CsvColumn{ColumnKind::kEmailDetail, nullptr, kNoGroup, 0, 0, "SMTP"}},
    {"email2type", CsvColumn{ColumnKind::kEmailDetail, nullptr, kNoGroup, 0, 0, "SMTP"}},
    {"email3type", CsvColumn{ColumnKind::kEmailDetail, nullptr, kNoGroup, 0, 0, "SMTP"}},
    {"emaildisplayname", kindColumn(ColumnKind::kEmailDetail)},
    {"email2displayname", kindColumn(ColumnKind::kEmailDetail)},
    {"email3displayname", kindColumn(ColumnKind::kEmailDetail)},
    {"homestreet", partColumn(kHomeAddress, kPartStreet)},
    {"homestreet2", partColumn(kHomeAddress, kStreet2)},
    {"homestreet3", partColumn(kHomeAddress, kStreet3)},
    {"homeaddress2", partColumn(kHomeAddress, kStreet2)},
    {"homecity", partColumn(kHomeAddress, kPartCity)},
    {"homestate", partColumn(kHomeAddress, kPartRegion)},
    {"homepostalcode", partColumn(kHomeAddress, kPartPostalCode)},
    {"homezipcode", partColumn(kHomeAddress, kPartPostalCode)},
    {"homecountry", partColumn(kHomeAddress, kPartCountry)},
    {"homecountry/region", partColumn(kHomeAddress, kPartCountry)},
    {"homeaddresspobox", partColumn(kHomeAddress, kPartPostBox)},
    {"businessstreet", partColumn(kWorkAddress, kPartStreet)},
    {"businessstreet2", partColumn(kWorkAddress, kStreet2)},
    {"businessstreet3", partColumn(kWorkAddress, kStreet3)},
    {"businesscity", partColumn(kWorkAddress, kPartCity)},
    {"businessstate", partColumn(kWorkAddress, kPartRegion)},
    {"businesspostalcode", partColumn(kWorkAddress, kPartPostalCode)},
    {"businesscountry", partColumn(kWorkAddress, kPartCountry)},
    {"businesscountry/region", partColumn(kWorkAddress, kPartCountry)},
    {"businessaddresspobox", partColumn(kWorkAddress, kPartPostBox)},
    {"workaddress2", partColumn(kWorkAddress, kStreet2)},
    {"workcity", partColumn(kWorkAddress, kPartCity)},
    {"workstate", partColumn(kWorkAddress, kPartRegion)},
    {"workzipcode", partColumn(kWorkAddress, kPartPostalCode)},
    {"workcountry", partColumn(kWorkAddress, kPartCountry)},
    {"otherstreet", partColumn(kOtherAddress, kPartStreet)},
    {"otherstreet2", partColumn(kOtherAddress, kStreet2)},
    {"otherstreet3", partColumn(kOtherAddress, kStreet3)},
    {"othercity", partColumn(kOtherAddress, kPartCity)},
    {"otherstate", partColumn(kOtherAddress, kPartRegion)},
    {"otherpostalcode", partColumn(kOtherAddress, kPartPostalCode)},
    {"othercountry", partColumn(kOtherAddress, kPartCountry)},
    {"othercountry/region", partColumn(kOtherAddress, kPartCountry)},
    {"otheraddresspobox", partColumn(kOtherAddress, kPartPostBox)},
    {"company", partColumn(kOrganization, kOrgName)},
    {"organization", partColumn(kOrganization, kOrgName)},
    {"organizationname", partColumn(kOrganization, kOrgName)},
    {"department", partColumn(kOrganization, kOrgUnit)},
    {"organizationdepartment", partColumn(kOrganization, kOrgUnit)},
    {"jobtitle", attributeColumn("title")},
    {"organizationtitle", attributeColumn("title")},
    {"birthday", attributeColumn("birthday", "0/0/00")},
    {"anniversary", attributeColumn("anniversary", "0/0/00")},
    {"notes", attributeColumn("note")},
    {"note", attributeColumn("note")},
    {"webpage", attributeColumn("url")},
    {"website", attributeColumn("url")},
    {"url", attributeColumn("url")},
    {"personalwebpage", attributeColumn("url home")},
    {"webpage1", attributeColumn("url work")},
    {"webpage2", attributeColumn("url home")},
    {"gender", attributeColumn("gender", "Unspecified")},
    {"language", attributeColumn("lang")},
    {"categories", attributeColumn("categories")},
    {"labels", kindColumn(ColumnKind::kSplit, "categories")},
    {"groupmembership", kindColumn(ColumnKind::kSplit, "categories")},
    {"photo", attributeColumn("photo")},
    {"spouse", attributeColumn("related spouse")},
    {"children", attributeColumn("related child")},
    {"manager'sname", attributeColumn("related manager")},
    {"assistant'sname", attributeColumn("related assistant")},
    {"priority", attributeColumn(nullptr, "Normal")},
    {"sensitivity", attributeColumn(nullptr, "Normal")},
    {"private", attributeColumn(nullptr, "False")},
    {"birthyear", kindColumn(ColumnKind::kBirthYear)},
    {"birthmonth", kindColumn(ColumnKind::kBirthMonth)},
    {"user1", kindColumn(ColumnKind::kUserField)},
    {"user2", kindColumn(ColumnKind::kUserField)},
    {"user3", kindColumn(ColumnKind::kUserField)},
    {"user4", kindColumn(ColumnKind::kUserField)},
};

// Labels that name another type than their text in lower case.
struct LabelType {
    const char* label;  // in lower case
    const char* type;
};

constexpr LabelType kLabelTypes[] = {
    {"mobile", "cell"},        {"work mobile", "work,cell"}, {"home fax", "home,fax"},
    {"work fax", "work,fax"},  {"other fax", "fax"},         {"other", ""},
    {"home page", "homepage"}, {"business", "work"},
};

}  // namespace

const CsvColumn* findAlias(const char* key) {
    for (const Alias& alias : kAliases) {
        if (std::strcmp(key, alias.key) == 0) {
            return &alias.column;
        }
    }
    return nullptr;
}

bool labelType(const char* label, std::size_t length, char* type, std::size_t size) {
    bool preferred = length >= 1 && label[0] == '*' && (length == 1 || label[1] == ' ');
    std::size_t start = preferred ? 1 : 0;
    while (start < length && label[start] == ' ') {
        ++start;
    }
    while (length > start && label[length - 1] == ' ') {
        --length;
    }
    std::size_t kept = 0;
    for (std::size_t i = start; i < length && kept + 1 < size; ++i) {
        char c = label[i];
        type[kept++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    type[kept] = '\0';
    for (const LabelType& known : kLabelTypes) {
        if (std::strcmp(type, known.label) == 0) {
            std::snprintf(type, size, "%s", known.type);
            break;
        }
    }
    return preferred;
}
