// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's model: fitting fields into a contact and reporting the rest.
#include "convert/convert.h"

#include <cstdint>
#include <cstring>

#include "convert/byte_buffer.h"
#include "convert/convert_progress.h"
#include "convert/field_text_check.h"
#include "convert/passed_names.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"

namespace {

// One conversion's report; beginReport sets it, reportField and
// reportContact count into it.
const char* reportInput = "-";  // the input's name as given, for the report lines
bool cutTexts = false;          // --cut: texts over their limit are cut
FILE* messages = nullptr;       // where report lines go; null until beginReport
long fieldsLeftOut = 0;         // fields reported as left out
long fieldsCut = 0;             // fields reported as cut
long contactsReported = 0;      // whole-contact reports (a card never closed)
bool notUtf8Reported = false;   // an input's text was read as windows-1252
bool notUtf8Told = false;       // that report is printed for the input named now
// The start of a last name that was left out, shown in its place: draftField
// sets it, keepDraft clears it.
const ContactDraft* lastNameDraft = nullptr;  // the draft whose last name it is; null for none
char lastNameShown[kTextLimit + 1] = "";      // its first bytes, NUL-terminated
long fieldsKept = 0;                          // fields that a folder's cards keep (setFieldReports)
FieldReports fieldReports = FieldReports::kPrinted;  // how fields that do not fit are told
bool keptShown = false;  // the summary tells the fields kept in the cards
constexpr std::size_t kReportBufferSize = 1 << 16;
// Standard error is unbuffered: without a buffer of its own, a report line
// would go out a byte per write. The progress line flushes it before it is
// drawn, and the end of the program flushes the rest.
char reportBuffer[kReportBufferSize];
bool reportBuffered = false;  // standard error has reportBuffer

constexpr std::size_t kShownLastName = 25;     // bytes of a left-out last name a report shows
constexpr std::size_t kShownFieldLength = 64;  // bytes of a field's name a report shows
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kContinuationMask = 0xc0;
constexpr unsigned char kContinuationBits = 0x80;
constexpr unsigned char kLeadMin = 0xc0;
constexpr std::size_t kLongestContinuation = 3;

// Prints bytes on the report's one line: control bytes become '?'.
void printOnLine(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        std::fputc(byte < kFirstPrintable || byte == kDelete ? '?' : byte, messages);
    }
}

void printField(const ContactDraft* draft, int field) {
    const char* text = draft->fields[field];
    if (text != nullptr) {
        printOnLine(text, std::strlen(text));
    }
}

void printNames(const char* last, const char* first) {
    printOnLine(last, std::strlen(last));
    std::fputs(", ", messages);
    printOnLine(first, std::strlen(first));
}

// Prints "INPUT:LINE: LAST, FIRST: " for a report about `draft`.
void printReportStart(const ContactDraft* draft, long line) {
    endProgress();  // the line is drawn again at its next turn
    std::fprintf(messages, "%s:%ld: ", reportInput, line);
    if (draft == lastNameDraft && draft->fields[kLastNameField] != nullptr &&
        draft->fields[kLastNameField][0] == '\0') {
        printOnLine(lastNameShown, std::strlen(lastNameShown));
        std::fputs("...", messages);
    }
    printField(draft, kLastNameField);
    std::fputs(", ", messages);
    printField(draft, kFirstNameField);
    std::fputs(": ", messages);
}

// Whether `length` bytes (which may be null when empty) hold `byte`.
bool holds(const char* bytes, std::size_t length, char byte) {
    return length > 0 && std::memchr(bytes, byte, length) != nullptr;
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & kContinuationMask) == kContinuationBits;
}

// What the file can carry of a text: an empty reason when it fits whole, or
// the part kept when cut.
struct Fit {
    bool fits;           // the text (or its kept part) goes in
    std::size_t kept;    // bytes kept
    FieldReason reason;  // why not whole, when reported
    bool reported;       // there is something to report
};

// fitText's answer for a text that the quick look did not pass.
Fit fitLongText(const char* bytes, std::size_t length, std::size_t limit) {
    if (holds(bytes, length, '\0')) {
        return Fit{false, 0, FieldReason::kBinary, true};
    }
    Fit fit{true, length, FieldReason::kCut, false};
    if (length > limit) {
        if (!cutTexts) {
            return Fit{false, 0, FieldReason::kTooLong, true};
        }
        fit = Fit{true, cutLength(bytes, length, limit), FieldReason::kCut, true};
    }
    if (holds(bytes, fit.kept, '<')) {
        return Fit{false, 0, FieldReason::kHoldsLessThan, true};
    }
    return fit;
}

// The common text, within its limit and with neither a NUL nor a '<', is
// passed by one look in line; any other is looked at by the rules in turn.
inline Fit fitText(const char* bytes, std::size_t length, std::size_t limit) {
    if (length <= limit && length <= kQuickCheckMost && !holdsNulOrLess(bytes, length)) {
        return Fit{true, length, FieldReason::kCut, false};
    }
    return fitLongText(bytes, length, limit);
}

// Keeps the start of a last name that is left out, for the reports about
// its contact; `length` 0 when it is kept.
void noteLastName(const ContactDraft* draft, const char* bytes, std::size_t length) {
    lastNameDraft = length > 0 ? draft : nullptr;
    if (length == 0) {
        return;  // the reports show a kept last name itself
    }
    std::size_t shown = cutLength(bytes, length, kShownLastName);
    if (shown > 0) {
        std::memcpy(lastNameShown, bytes, shown);
    }
    lastNameShown[shown] = '\0';
}

}  // namespace

void beginReport(const char* inputName, bool cut, FILE* stream) {
    reportInput = inputName;
    cutTexts = cut;
    messages = stream;
    if (stream == stderr && !reportBuffered) {
        std::setvbuf(stderr, reportBuffer, _IOFBF, sizeof reportBuffer);
        reportBuffered = true;
    }
    fieldsLeftOut = 0;
    fieldsCut = 0;
    contactsReported = 0;
    notUtf8Reported = false;
    notUtf8Told = false;
    lastNameDraft = nullptr;
    fieldsKept = 0;
    fieldReports = FieldReports::kPrinted;
    keptShown = false;
}

void reportNotUtf8() {
    if (!notUtf8Told && fieldReports != FieldReports::kQuiet) {
        notUtf8Told = true;
        notUtf8Reported = true;
        reportMessage("not UTF-8, read as windows-1252");
    }
}

FieldReports setFieldReports(FieldReports reports) {
    FieldReports before = fieldReports;
    fieldReports = reports;
    keptShown = keptShown || reports == FieldReports::kKeptInCards;
    return before;
}

const char* reportInputName(const char* name) {
    const char* before = reportInput;
    reportInput = name;
    notUtf8Told = false;
    return before;
}

void reportCard(const char* path, const Contact* contact, const char* what) {
    endProgress();
    printOnLine(path, std::strlen(path));
    std::fputs(": ", messages);
    if (contact != nullptr) {
        printNames(contact->last, contact->first);
        std::fputs(": ", messages);
    }
    std::fprintf(messages, "%s\n", what);
    ++contactsReported;
}

void reportMessage(const char* message) {
    reportPathMessage(reportInput, message, nullptr);
}

void reportPathMessage(const char* path, const char* message, const char* reason) {
    endProgress();
    std::fprintf(messages != nullptr ? messages : stderr, "%s: %s: %s%s%s\n", kProgramName, path,
                 message, reason != nullptr ? ": " : "", reason != nullptr ? reason : "");
}

void printSummaryLine(const char* line) {
    std::fprintf(messages != nullptr ? messages : stderr, "%s\n", line);
}

void reportAtLine(long line, const char* message) {
    endProgress();
    std::fprintf(messages != nullptr ? messages : stderr, "%s: %s:%ld: %s\n", kProgramName,
                 reportInput, line, message);
}

namespace {

// Prints "FIELD REASON" and the line's end, and counts the field.
void printFieldReason(const char* field, std::size_t fieldLength, FieldReason reason,
                      std::size_t limit) {
    // A name of megabytes is no use on one line: its start says which it is.
    printOnLine(field, fieldLength > kShownFieldLength ? kShownFieldLength : fieldLength);
    if (fieldLength > kShownFieldLength) {
        std::fputs("...", messages);
    }
    switch (reason) {
        case FieldReason::kTooLong:
            std::fprintf(messages, " longer than %zu bytes, left out\n", limit);
            break;
        case FieldReason::kCut:
            std::fprintf(messages, " cut to %zu bytes\n", limit);
            break;
        case FieldReason::kHoldsLessThan:
            std::fputs(" holds '<', left out\n", messages);
            break;
        case FieldReason::kNameNotAllowed:
            std::fputs(" name not allowed, left out\n", messages);
            break;
        case FieldReason::kOverAttributes:
            std::fprintf(messages, " over %d attributes, left out\n", kMaxAttributes);
            break;
        case FieldReason::kBinary:
            std::fputs(" binary value, left out\n", messages);
            break;
        case FieldReason::kExtraCell:
            std::fputs(" extra cell, left out\n", messages);
            break;
        case FieldReason::kNameTooLong:
            std::fprintf(messages, " name longer than %zu bytes, left out\n", limit);
            break;
        case FieldReason::kUri:
            std::fputs(" uri value, left out\n", messages);
            break;
        case FieldReason::kTypesLeftOut:
            std::fprintf(messages, " name longer than %zu bytes, its types left out\n", limit);
            break;
        case FieldReason::kTypesNotWritten:
            std::fputs(" types left out\n", messages);
            break;
        case FieldReason::kNoColumn:
            std::fputs(" no column, left out\n", messages);
            break;
    }
    if (reason == FieldReason::kCut) {
        ++fieldsCut;
    } else {
        ++fieldsLeftOut;
    }
}

}  // namespace

void reportField(const ContactDraft* draft, long line, const char* field, std::size_t fieldLength,
                 FieldReason reason, std::size_t limit) {
    if (fieldReports != FieldReports::kPrinted) {
        fieldsKept += fieldReports == FieldReports::kKeptInCards ? 1 : 0;
        return;
    }
    printReportStart(draft, line);
    printFieldReason(field, fieldLength, reason, limit);
}

void reportUnwritten(const Contact* contact, const char* field, FieldReason reason) {
    endProgress();
    std::fprintf(messages, "%s: ", reportInput);
    printOnLine(contact->last, std::strlen(contact->last));
    std::fputs(", ", messages);
    printOnLine(contact->first, std::strlen(contact->first));
    std::fputs(": ", messages);
    printFieldReason(field, std::strlen(field), reason, 0);
}

void reportContact(const ContactDraft* draft, long line, const char* what) {
    if (fieldReports == FieldReports::kQuiet) {
        return;
    }
    printReportStart(draft, line);
    std::fprintf(messages, "%s\n", what);
    ++contactsReported;
}

bool anythingReported() {
    return fieldsLeftOut + fieldsCut + contactsReported > 0 || notUtf8Reported;
}

void printSummary(long contacts) {
    std::fprintf(messages, "converted %ld contacts; %ld fields left out, %ld cut", contacts,
                 fieldsLeftOut, fieldsCut);
    if (keptShown) {
        std::fprintf(messages, ", %ld kept in the cards", fieldsKept);
    }
    std::fputc('\n', messages);
}

std::size_t cutLength(const char* bytes, std::size_t length, std::size_t limit) {
    if (length <= limit) {
        return length;
    }
    // The first byte dropped must not continue a character begun before it;
    // bytes that are not UTF-8 are cut at the limit.
    std::size_t cut = limit;
    for (std::size_t back = 0; back < kLongestContinuation && cut > 0 && isContinuation(bytes[cut]);
         ++back) {
        --cut;
    }
    if (cut < limit && static_cast<unsigned char>(bytes[cut]) >= kLeadMin) {
        return cut;
    }
    return limit;
}

bool draftField(ContactDraft* draft, int field, const char* bytes, std::size_t length, long line) {
    const FixedElement& fixed = kFixedElements[field];
    auto limit = static_cast<std::size_t>(fixed.limit);
    Fit fit = fitText(bytes, length, limit);
    if (field == kLastNameField) {
        noteLastName(draft, bytes, fit.fits ? 0 : length);
    }
    if (fit.reported) {
        reportField(draft, line, fixed.name, static_cast<std::size_t>(fixed.length), fit.reason,
                    fit.reason == FieldReason::kCut ? fit.kept : limit);
    }
    char* text = copyText(bytes, fit.fits ? fit.kept : 0);
    if (text == nullptr) {
        return false;
    }
    if (draft->fields[field] != nullptr) {  // a field given again: not the common case
        heapRelease(draft->fields[field]);
    }
    draft->fields[field] = text;
    return true;
}

namespace {

// Whether an attribute's name is refused, and `reason` why: a NUL in it,
// over its limit, or a name that does not read back, asked in that order.
// Names seen to pass before are not looked at again.
bool nameRefused(const char* name, std::size_t length, FieldReason* reason) {
    if (namePassedBefore(name, length)) {
        return false;
    }
    if (holds(name, length, '\0')) {
        *reason = FieldReason::kBinary;
    } else if (length > kTagNameLimit) {
        *reason = FieldReason::kNameTooLong;
    } else if (!namePasses(name, length)) {
        *reason = FieldReason::kNameNotAllowed;
    } else {
        return false;
    }
    return true;
}

// The rest of draftAttribute, once the name is `allowed` or not.
bool draftNamedAttribute(ContactDraft* draft, bool allowed, const char* name,
                         std::size_t nameLength, const char* value, std::size_t valueLength,
                         long line) {
    Fit fit = fitText(value, valueLength, kTextLimit);
    FieldReason reason = fit.reason;
    bool reported = fit.reported;
    if (!allowed) {
        fit.fits = false;
        reason = FieldReason::kNameNotAllowed;
        reported = true;
    } else if (fit.fits && draft->attrcount == kMaxAttributes) {
        fit.fits = false;
        reason = FieldReason::kOverAttributes;
        reported = true;
    }
    if (reported) {
        reportField(draft, line, name, nameLength, reason,
                    reason == FieldReason::kCut ? fit.kept : kTextLimit);
    }
    if (!fit.fits) {
        return true;
    }
    char* nameText = copyText(name, nameLength);
    if (nameText == nullptr) {
        return false;
    }
    char* valueText = copyText(value, fit.kept);
    if (valueText == nullptr) {
        heapRelease(nameText);
        return false;
    }
    draft->attrs[draft->attrcount++] = attribute{nameText, valueText};
    return true;
}

}  // namespace

bool draftAttribute(ContactDraft* draft, const char* name, std::size_t nameLength,
                    const char* value, std::size_t valueLength, long line) {
    FieldReason reason = FieldReason::kNameNotAllowed;
    bool refused = nameRefused(name, nameLength, &reason);
    if (refused && reason != FieldReason::kNameNotAllowed) {
        std::size_t limit = reason == FieldReason::kNameTooLong ? kTagNameLimit : 0;
        reportField(draft, line, name, nameLength, reason, limit);
        return true;
    }
    return draftNamedAttribute(draft, !refused, name, nameLength, value, valueLength, line);
}

bool attributeNamePasses(const char* name, std::size_t length) {
    FieldReason reason = FieldReason::kNameNotAllowed;
    return !nameRefused(name, length, &reason);
}

bool draftPassedAttribute(ContactDraft* draft, const char* name, std::size_t nameLength,
                          const char* value, std::size_t valueLength, long line) {
    return draftNamedAttribute(draft, true, name, nameLength, value, valueLength, line);
}

bool keepDraft(ContactDraft* draft, ContactBatch* batch, ProgressReport progress) {
    lastNameDraft = nullptr;
    Contact* contact = finishDraft(draft);
    if (contact == nullptr || !keepContact(batch, contact)) {
        return false;
    }
    if (progress != nullptr) {
        progress(batch->count);
    }
    return true;
}
