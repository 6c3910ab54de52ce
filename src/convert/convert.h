// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's model: what fits in the contacts file, contacts built field
// by field from another format, and the report of what did not fit.
#pragma once

#include <cstddef>
#include <cstdio>

#include "format/contacts_file_reader.h"
#include "format/records.h"

// The limits of what the contacts file reads back.
constexpr std::size_t kTextLimit = 25;           // a name or value, in bytes
constexpr std::size_t kPhoneLimit = 19;          // a phone number, in bytes
constexpr std::size_t kAttributeNameLimit = 24;  // an attribute name, in bytes

// The fixed fields of a contact being built.
constexpr int kLastNameField = 0;
constexpr int kFirstNameField = 1;
constexpr int kPhoneField = 2;
constexpr int kFixedFieldCount = 3;

// Why a field was left out or cut.
enum class FieldReason {
    kTooLong,         // over its limit, left out
    kCut,             // over its limit, cut (--cut)
    kHoldsLessThan,   // holds '<', left out
    kNameNotAllowed,  // an attribute name that does not read back, left out
    kOverAttributes,  // the 26th attribute or later, left out
    kBinary,          // a binary value (or a NUL byte), left out
    kExtraCell        // a CSV cell beyond the header, left out
};

// A contact being built from another format's fields.
struct ContactDraft {
    char* fields[kFixedFieldCount];   // last name, first name, phone; null until set
    attribute attrs[kMaxAttributes];  // the attributes that fit, in order
    int attrcount;                    // entries filled
};

// Starts a conversion's report: messages name `inputName`, go to `stream`,
// and texts over their limit are cut when `cut` is set.
void beginReport(const char* inputName, bool cut, FILE* stream);
// Prints one report line "INPUT:LINE: LAST, FIRST: FIELD REASON" for a field
// of `draft` (whose names are those set so far) and counts it.
void reportField(const ContactDraft* draft, long line, const char* field, std::size_t fieldLength,
                 FieldReason reason, std::size_t limit);
// Prints a report line about a whole contact, such as a card never closed.
void reportContact(const ContactDraft* draft, long line, const char* what);
// Whether anything was reported since beginReport.
bool anythingReported();
// Prints "converted N contacts; M fields left out, K cut", with ", F kept in
// the cards" after it once the fields have been kept in the cards.
void printSummary(long contacts);
// The stream messages go to.
FILE* reportStream();

// How a field that does not fit is told.
enum class FieldReports {
    kPrinted,      // a report line, counted as left out or cut
    kKeptInCards,  // no line: a folder's card keeps it, counted as kept in the cards
    kQuiet         // neither line nor count: a card read only to be compared
};
// Sets how fields that do not fit are told from now on (beginReport sets
// kPrinted); the setting before. In kQuiet, reportContact is silent too.
FieldReports setFieldReports(FieldReports reports);
// Names report lines after `name` from now on, keeping the counts.
void reportInputName(const char* name);
// Prints "PATH: LAST, FIRST: WHAT", or "PATH: WHAT" without a contact,
// about one card file of a folder, and counts it as a whole-contact report.
void reportCard(const char* path, const Contact* contact, const char* what);

// Sets a fixed field from `length` bytes when they fit (or, with --cut, the
// part that fits), else reports it and leaves the field empty; false only
// when memory ran out.
bool draftField(ContactDraft* draft, int field, const char* bytes, std::size_t length, long line);
// Adds an attribute when its name and value fit and there is room, else
// reports it; false only when memory ran out.
bool draftAttribute(ContactDraft* draft, const char* name, std::size_t nameLength,
                    const char* value, std::size_t valueLength, long line);
// Builds the contact, taking over the draft's texts (a field never set is
// empty) and leaving the draft empty; null when memory ran out.
Contact* finishDraft(ContactDraft* draft);
// Releases what the draft holds and leaves it empty.
void abandonDraft(ContactDraft* draft);

// The length of the longest start of `bytes` of at most `limit` bytes that
// does not end inside a UTF-8 character.
std::size_t cutLength(const char* bytes, std::size_t length, std::size_t limit);
