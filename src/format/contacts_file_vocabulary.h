// SPDX-License-Identifier: GPL-3.0-or-later
// The contacts file's vocabulary: the names of its elements, the limits of
// what its reader takes, and the rules a written name or text keeps to so
// that it reads back. The reader, the writer, the converter and the console's
// typed limits all take them from here.
#pragma once

#include <cstddef>
#include <cstring>

// A name's length without its NUL.
template <std::size_t size>
constexpr int lengthOf(const char (&/*text*/)[size]) {
    return static_cast<int>(size) - 1;
}

// The names of the elements.
inline constexpr char kRootElement[] = "contacts";    // the list, the file's root
inline constexpr char kContactElement[] = "contact";  // one contact
inline constexpr char kLastNameElement[] = "lastname";
inline constexpr char kFirstNameElement[] = "firstname";
inline constexpr char kPhoneElement[] = "phone";

// The limits of what the reader takes, in bytes.
constexpr int kTextLimit = 25;      // a name, or an attribute's value
constexpr int kPhoneLimit = 19;     // a phone number
constexpr int kTagNameLimit = 24;   // an element's name, and so an attribute's
constexpr int kMaxAttributes = 25;  // attributes of one contact
// Buffer sizes of those texts with their NUL.
constexpr int kFileTextSize = kTextLimit + 1;
constexpr int kFilePhoneSize = kPhoneLimit + 1;
constexpr int kTagNameSize = kTagNameLimit + 1;

// The fixed fields of a contact, in the order the writer writes them.
constexpr int kLastNameField = 0;
constexpr int kFirstNameField = 1;
constexpr int kPhoneField = 2;
constexpr int kFixedFieldCount = 3;

// The element of one fixed field.
struct FixedElement {
    const char* name;  // the element's name
    int length;        // the name's length
    int limit;         // bytes of its text the reader takes
};

// The fixed fields' elements, indexed by field.
inline constexpr FixedElement kFixedElements[kFixedFieldCount] = {
    {kLastNameElement, lengthOf(kLastNameElement), kTextLimit},
    {kFirstNameElement, lengthOf(kFirstNameElement), kTextLimit},
    {kPhoneElement, lengthOf(kPhoneElement), kPhoneLimit},
};

// Tags a contact element is read in at most: an opening and a closing tag
// per element of a contact with every attribute it may have, and its own end.
constexpr int kMaxTagSteps = 2 * (kFixedFieldCount + kMaxAttributes) + 1;

// Whether the reader gives a written attribute named `name` back as the same
// attribute: not empty, no '>', not beginning with '/', and no fixed
// element's name. An empty name or one beginning with '/' would be read as a
// closing tag, a '>' would end the tag early, and a fixed element's name
// would fill that field instead.
inline bool attributeNameReadsBack(const char* name) {
    if (name[0] == '\0' || name[0] == '/' || std::strchr(name, '>') != nullptr) {
        return false;
    }
    for (const FixedElement& fixed : kFixedElements) {
        if (std::strcmp(name, fixed.name) == 0) {
            return false;
        }
    }
    return true;
}

// Whether the reader gives a written text back unchanged: no '<' in it.
inline bool textReadsBack(const char* text) {
    return std::strchr(text, '<') == nullptr;
}
