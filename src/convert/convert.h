// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's model: what fits in the contacts file, contacts built field
// by field from another format, and the report of what did not fit.
#pragma once

#include <cstddef>
#include <cstdio>

#include "format/contact_draft.h"  // the draft the readers fill, and its finish
#include "format/contacts_file_reader.h"
#include "format/contacts_file_vocabulary.h"
#include "format/records.h"

// How a read of a whole input ended.
enum class ReadResult {
    kRead,        // the input was read to its end
    kNoContacts,  // nothing of the format was found (no BEGIN:VCARD, no header row)
    kReadError,   // the input could not be read
    kNoMemory,    // memory ran out; its message has been printed
    kRefused      // the input breaks its format's rules, or a folder cannot be listed;
                  // its message has been printed
};

// Told how many contacts have been read or written so far.
using ProgressReport = void (*)(long count);
// Reads a whole input into `batch` (empty at the call), in input order,
// reporting each field that does not fit and telling `progress` (when not
// null) as contacts come; the caller owns the batch either way.
using FormatReader = ReadResult (*)(FILE* in, ContactBatch* batch, ProgressReport progress);
// Writes `count` contacts in array order, telling `progress` (when not null)
// how many are out; false when a write failed or memory ran out.
using FormatWriter = bool (*)(FILE* out, Contact* const* contacts, long count,
                              ProgressReport progress);
// Reads the folder `path` into `batch`, as a FormatReader reads a stream.
using FolderReader = ReadResult (*)(const char* path, ContactBatch* batch, ProgressReport progress);
// Updates the folder `path` (made when missing) to hold `count` contacts, as
// a FormatWriter writes a stream; with `prune` the folder's recorded cards of
// no contact go. False after the message of the step at which it stopped.
using FolderWriter = bool (*)(const char* path, Contact* const* contacts, long count, bool prune,
                              ProgressReport progress);

// Why a field was left out or cut.
enum class FieldReason {
    kTooLong,          // over its limit, left out
    kCut,              // over its limit, cut (--cut)
    kHoldsLessThan,    // holds '<', left out
    kNameNotAllowed,   // an attribute name that does not read back, left out
    kOverAttributes,   // the 26th attribute or later, left out
    kBinary,           // a binary value (or a NUL byte), left out
    kExtraCell,        // a CSV cell beyond the header, left out
    kNameTooLong,      // an attribute name over its limit, left out
    kUri,              // a PHOTO, LOGO, SOUND or KEY given by its URI, left out
    kTypesLeftOut,     // a typed name over its limit: the bare name kept, its types left out
    kTypesNotWritten,  // a typed name written without its types (no column has them)
    kNoColumn          // an attribute the output's columns have no room for, left out
};

// The program's name, which begins a message about a whole input or output.
constexpr char kProgramName[] = "contacts-convert";

// Starts a conversion's report: messages name `inputName`, go to `stream`,
// and texts over their limit are cut when `cut` is set.
void beginReport(const char* inputName, bool cut, FILE* stream);
// Prints one report line "INPUT:LINE: LAST, FIRST: FIELD REASON" for a field
// of `draft` (whose names are those set so far) and counts it.
void reportField(const ContactDraft* draft, long line, const char* field, std::size_t fieldLength,
                 FieldReason reason, std::size_t limit);
// Prints one report line "INPUT: LAST, FIRST: FIELD REASON" for a field of
// `contact` that a writer cannot carry, and counts it.
void reportUnwritten(const Contact* contact, const char* field, FieldReason reason);
// Prints a report line about a whole contact, such as a card never closed.
void reportContact(const ContactDraft* draft, long line, const char* what);
// Prints "contacts-convert: INPUT: not UTF-8, read as windows-1252" the
// first time it is called for an input (each name reportInputName sets is
// one), which counts as reported; silent in kQuiet (see setFieldReports).
void reportNotUtf8();
// Whether anything was reported since beginReport.
bool anythingReported();
// Prints "converted N contacts; M fields left out, K cut", with ", F kept in
// the cards" after it once the fields have been kept in the cards.
void printSummary(long contacts);
// Prints "contacts-convert: INPUT: MESSAGE" for a message about the input
// read, such as the loader's refusal of it or memory that ran out; the
// program makes it the format library's message sink.
void reportMessage(const char* message);
// Prints "contacts-convert: PATH: MESSAGE", with ": REASON" after it when
// `reason` is not null, for a message about one file or folder that the
// conversion reads or writes.
void reportPathMessage(const char* path, const char* message, const char* reason);
// Prints one line after printSummary's, such as a folder write's counts.
void printSummaryLine(const char* line);

// How a field that does not fit is told.
enum class FieldReports {
    kPrinted,      // a report line, counted as left out or cut
    kKeptInCards,  // no line: a folder's card keeps it, counted as kept in the cards
    kQuiet         // neither line nor count: a card read only to be compared
};
// Sets how fields that do not fit are told from now on (beginReport sets
// kPrinted); the setting before. In kQuiet, reportContact is silent too.
FieldReports setFieldReports(FieldReports reports);
// Names report lines and messages after `name` from now on, keeping the
// counts; the name before. The new name is an input of its own to reportNotUtf8.
const char* reportInputName(const char* name);
// Prints "PATH: LAST, FIRST: WHAT", or "PATH: WHAT" without a contact,
// about one card file of a folder, and counts it as a whole-contact report.
void reportCard(const char* path, const Contact* contact, const char* what);
// Prints "contacts-convert: INPUT:LINE: MESSAGE" for a fault of the input
// met at one line, such as a quote never closed.
void reportAtLine(long line, const char* message);

// Readies `draft` for a contact: only the fields and the count need a value,
// as in the loader; zeroing the whole draft, its 25 attribute entries too,
// was a tenth of a CSV reader's work.
inline void beginDraft(ContactDraft* draft) {
    for (char*& field : draft->fields) {
        field = nullptr;
    }
    draft->attrcount = 0;
}

// Sets a fixed field from `length` bytes when they fit (or, with --cut, the
// part that fits), else reports it and leaves the field empty; false only
// when memory ran out.
bool draftField(ContactDraft* draft, int field, const char* bytes, std::size_t length, long line);
// Adds an attribute when its name and value fit and there is room, else
// reports it; false only when memory ran out.
bool draftAttribute(ContactDraft* draft, const char* name, std::size_t nameLength,
                    const char* value, std::size_t valueLength, long line);
// Whether draftAttribute keeps an attribute of this name as far as the name
// goes (no NUL, within its limit, and it reads back); nothing is reported.
bool attributeNamePasses(const char* name, std::size_t length);
// draftAttribute for a name attributeNamePasses has passed, which is not
// looked at again: a reader whose names come again in every row asks once.
bool draftPassedAttribute(ContactDraft* draft, const char* name, std::size_t nameLength,
                          const char* value, std::size_t valueLength, long line);

// Finishes the draft into a contact and appends it to `batch`, then tells
// `progress` (when not null) how many the batch holds; false when memory ran
// out, with the draft's texts released.
bool keepDraft(ContactDraft* draft, ContactBatch* batch, ProgressReport progress);

// The length of the longest start of `bytes` of at most `limit` bytes that
// does not end inside a UTF-8 character.
std::size_t cutLength(const char* bytes, std::size_t length, std::size_t limit);
