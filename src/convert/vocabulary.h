// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's vocabulary of attribute names, which every format reads
// into and writes from: the names of a name's other parts and of the main
// phone's types, a kind of field followed by its types ("email work",
// "tel home,fax"), and the vCard properties an attribute is written as.
#pragma once

#include <cstddef>

// The attributes of a name's other parts and of the main phone's types. The
// vCard reader and the CSV reader of an exporter's header put them first
// among a contact's attributes, in this order (the plain CSV keeps its
// columns' order); a writer folds them back into its name and phone fields
// only when they stand there in this order.
inline constexpr char kPrefixAttribute[] = "prefix";
inline constexpr char kMiddleNameAttribute[] = "middle name";
inline constexpr char kSuffixAttribute[] = "suffix";
inline constexpr char kPhoneTypeAttribute[] = "phone type";

// The kinds of field with a vocabulary name of their own; a name such as
// "email work" is that kind with its types.
inline constexpr char kEmailAttribute[] = "email";
inline constexpr char kTelAttribute[] = "tel";
inline constexpr char kAddressAttribute[] = "address";
inline constexpr char kUrlAttribute[] = "url";
inline constexpr char kOrgAttribute[] = "org";
inline constexpr char kTitleAttribute[] = "title";
inline constexpr char kBirthdayAttribute[] = "birthday";
inline constexpr char kNoteAttribute[] = "note";
inline constexpr char kNicknameAttribute[] = "nickname";

// The vCard versions the writer writes.
enum class VcardVersion { k40, k30, k21 };

// An attribute name cut into its kind and its types: "tel home,fax" is the
// kind "tel" with the types "home,fax"; a name without types has an empty
// `types`. Both point into the name they were split from.
struct AttributeName {
    const char* kind;         // the name before its types
    std::size_t kindLength;   // bytes of `kind`
    const char* types;        // the types after the blank, joined by ','
    std::size_t typesLength;  // bytes of `types`; 0 when there are none
};

// Splits `name` into its kind and types. A name has types when it is a
// kind, one blank and a list of types, each of lower-case letters, digits
// and '-' and none of them "pref", joined by ','; any other name is a kind
// of its own without types.
AttributeName splitAttributeName(const char* name, std::size_t length);
// Whether `length` bytes are a list of types as splitAttributeName takes them.
bool isTypeList(const char* types, std::size_t length);

// How a property's value maps onto an attribute's.
enum class PropertyValue {
    kText,        // the value as text
    kStructured,  // its non-empty components joined with ", " (ADR, ORG)
    kTel          // a number, a tel: URI's scheme left off
};

// A vCard property an attribute is written as, and read from.
struct PropertyName {
    const char* property;   // the property, as written (upper case)
    const char* attribute;  // the attribute it reads as: its vocabulary name
    PropertyValue value;    // how its value maps
    const char* before;     // written between the parameters' ':' and the value
    const char* after;      // written after the value
};

// The property that an attribute's kind (in ASCII lower case) is written as
// in `version`, or null when it has none there and is written as X-CONTACTS.
// A vocabulary name ("email", "birthday") gives its property; any other name
// that is a property of RFC 6350 gives that property, except those that
// describe the card or the file, the name fields and the binary ones.
const PropertyName* propertyOfKind(const char* kind, std::size_t length, VcardVersion version);
// The property named `name` (in any case), or null when it is none of the
// table's; its `attribute` is the name a reader gives it.
const PropertyName* propertyNamed(const char* name, std::size_t length);
// Whether a property only describes its file or card, and gives no
// attribute and no report: VERSION, PRODID and REV.
bool describesTheFile(const char* name, std::size_t length);
