// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one contact element of the contacts file: its fixed elements, its
// attributes and its closing tag.
#include <cstdio>
#include <cstring>

#include "format/contact_draft.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_steps.h"
#include "format/contacts_file_vocabulary.h"
#include "format/heap.h"
#include "format/message_sink.h"
#include "format/stream_span.h"
#include "format/tag_stack.h"

namespace {

using contactsfile::copyText;
using contactsfile::holdsNul;
using contactsfile::pushName;
using contactsfile::readTagName;
using contactsfile::readText;
using contactsfile::reportFileEnd;
using contactsfile::sameShort;
using contactsfile::sameTagName;
using contactsfile::skipPast;
using contactsfile::TagName;

constexpr int kNotFixed = -1;  // an element name that is no fixed field

// Whether an element name of `length` bytes is the fixed field's: its length
// and its bytes, so that fixed names may share a length or a start. The field
// is a template argument, so its name's length is known to the compiler,
// which then compares a word or two instead of calling memcmp.
template <int field>
bool isFixedName(const char* name, int length) {
    constexpr FixedElement fixed = kFixedElements[field];
    return length == fixed.length &&
           std::memcmp(name, fixed.name, static_cast<std::size_t>(fixed.length)) == 0;
}

// Which fixed field an element name of `length` bytes fills, or kNotFixed
// for an attribute: the fields from `field` on are tried in turn, the loop
// unrolled at compile time.
template <int field = 0>
int fixedField(const char* name, int length) {
    if constexpr (field == kFixedFieldCount) {
        return kNotFixed;
    } else {
        return isFixedName<field>(name, length) ? field : fixedField<field + 1>(name, length);
    }
}

// Whether the fixed field's name and the '>' after it are next in the span,
// by one compare of a length the compiler knows: the name readTagName would
// find there, since no fixed name holds a '>'.
template <int field>
bool fixedTagFollows(const StreamSpan& span) {
    constexpr FixedElement fixed = kFixedElements[field];
    return spanRoom(span) > fixed.length && span.next[fixed.length] == '>' &&
           std::memcmp(span.next, fixed.name, static_cast<std::size_t>(fixed.length)) == 0;
}

// The fixed field `field` when its tag is next in the span, which is then
// taken; else kNotFixed, with nothing taken.
int takeFixedTag(StreamSpan& span, int field) {
    bool follows = false;
    switch (field) {
        case kLastNameField:
            follows = fixedTagFollows<kLastNameField>(span);
            break;
        case kFirstNameField:
            follows = fixedTagFollows<kFirstNameField>(span);
            break;
        case kPhoneField:
            follows = fixedTagFollows<kPhoneField>(span);
            break;
        default:
            return kNotFixed;
    }
    if (!follows) {
        return kNotFixed;
    }
    span.next += kFixedElements[field].length + 1;
    return field;
}

// Whether a closing tag's name is the innermost open element's: a fixed
// name, known by its identity on the stack, or any other of `innermostLength`.
bool closesInnermost(TagName name, const char* innermost, int innermostLength) {
    for (int field = 0; field < kFixedFieldCount; ++field) {
        if (innermost == kFixedElements[field].name) {
            return fixedField(name.bytes, name.length) == field;
        }
    }
    return sameTagName(name, innermost, innermostLength);
}

// What one contact element has given so far. The names of the open
// elements are those the reader pushed on the tag stack, kept here too, so
// that a closing tag finds the innermost one without a call to the stack
// (one for each element of a long file).
struct ContactReading {
    StreamSpan span;     // the file's bytes, read in place
    ContactDraft draft;  // the fields and attributes read, in the order of their tags
    const char* outer;   // the stack's top when the element began: its own name
    int open;            // elements opened inside the contact, not closed
    const char* openNames[kMaxTagSteps];  // the names pushed for them, outermost first
    int openLengths[kMaxTagSteps];        // and their lengths
    int expected;                         // the fixed field the writer writes next
    bool atTag;                           // the next tag's '<' was read with the text before it
};

// An element's text inside a contact, as freadstring reads it but keeping
// the '<' that ends it read: the next tag step starts after it.
char* readElementText(ContactReading& reading, int length) {
    return readText(reading.span, length, &reading.atTag);
}

// Pushes the name of an element opened inside the contact, `length` bytes.
bool openName(ContactReading& reading, const char* name, int length) {
    if (!pushName(name)) {
        return false;
    }
    reading.openNames[reading.open] = name;
    reading.openLengths[reading.open++] = length;
    return true;
}

// How one tag step ended.
enum class Step { kGoOn, kComplete, kFailed };

// Gives up a contact element: the names of the elements still open in it come
// off the tag stack, and every text read so far is released. The contact's
// own entry stays on the stack for the loader.
void abandon(ContactReading& reading) {
    for (; reading.open > 0; --reading.open) {
        pop();  // attribute names belong to their entries, released below
    }
    abandonDraft(&reading.draft);
}

// An attribute element named `name`: its name gets a block of its own, which
// the entry keeps and the tag stack points at until the element closes. The
// name may lie in the stream's buffer: it is copied before the text is read.
Step openAttribute(ContactReading& reading, const char* name, int length) {
    if (reading.draft.attrcount == kMaxAttributes) {
        reportFormatNumber("Parsing Error. Attribute limit ", kMaxAttributes, "");
        return Step::kFailed;
    }
    char* block = strAlloc(nullptr, length + 1);
    if (block == nullptr) {
        return Step::kFailed;
    }
    copyText(block, name, length);
    block[length] = '\0';
    if (!openName(reading, block, length)) {
        heapRelease(block);
        return Step::kFailed;
    }
    attribute& entry = reading.draft.attrs[reading.draft.attrcount++];
    entry = attribute{block, readElementText(reading, kFileTextSize)};
    return entry.value != nullptr ? Step::kGoOn : Step::kFailed;
}

// A fixed field's element, its opening tag read: pushes its name and reads
// its text into the field.
Step openField(ContactReading& reading, int field) {
    reading.expected = field + 1;
    const FixedElement& fixed = kFixedElements[field];
    if (!openName(reading, fixed.name, fixed.length)) {
        return Step::kFailed;
    }
    char* text = readElementText(reading, fixed.limit + 1);
    if (text == nullptr) {
        return Step::kFailed;
    }
    char*& kept = reading.draft.fields[field];
    if (kept != nullptr) {
        heapRelease(kept);  // a repeated element keeps the later text
    }
    kept = text;
    return Step::kGoOn;
}

// An opening tag, its name next in the span: pushes the name and reads the
// element's text into its field or a new attribute entry.
Step openElement(ContactReading& reading) {
    // A file the program wrote gives the fixed fields first, in field order:
    // the one expected is tried first, so that its tag is known by one
    // compare of its bytes. Its end is then known without a search for the
    // '>', which every later step of the contact would wait for.
    int field = takeFixedTag(reading.span, reading.expected);
    if (field == kNotFixed) {
        char spill[kTagNameSize];
        // The name's first byte is taken whatever it is, even a '>' right
        // after the '<', and kTagNameLimit more may follow it.
        TagName name = readTagName(reading.span, spill, 1, kTagNameSize);
        if (name.length < 0) {
            return Step::kFailed;
        }
        field = fixedField(name.bytes, name.length);
        if (field == kNotFixed) {
            // A name read in place has the most a name may take after its
            // start in the buffer, more than 16 bytes.
            if (holdsNul(name, name.bytes != spill)) {
                // No element has this name, so no closing tag could match it.
                reportFormatMessage("Error. Non-matching tags found.");
                return Step::kFailed;
            }
            return openAttribute(reading, name.bytes, name.length);
        }
    }
    return openField(reading, field);
}

// Whether the innermost element's closing name and its '>' are next in the
// span, which are then taken: every closing tag of a well-formed file, known
// by one compare where reading the name would scan for its '>' and then
// compare it. A name that begins with a '>' takes the long way, since a
// closing tag's name would end there.
bool closingNameFollows(StreamSpan& span, const char* innermost, int innermostLength) {
    if (spanRoom(span) <= innermostLength || innermost[0] == '>' ||
        span.next[innermostLength] != '>' || !sameShort(span.next, innermost, innermostLength)) {
        return false;
    }
    span.next += innermostLength + 1;
    return true;
}

// A closing tag: it must name the innermost open element. The contact's own
// closing tag completes it only when nothing opened inside it is still open.
Step closeElement(ContactReading& reading) {
    // The innermost name is the contact's own or one it opened and measured.
    const char* innermost = reading.outer;
    int innermostLength = lengthOf(kContactElement);
    if (reading.open > 0) {
        innermost = reading.openNames[reading.open - 1];
        innermostLength = reading.openLengths[reading.open - 1];
    }
    if (innermost == nullptr || !closingNameFollows(reading.span, innermost, innermostLength)) {
        char spill[kTagNameSize];
        TagName name = readTagName(reading.span, spill, 0, kTagNameSize);
        if (name.length < 0) {
            return Step::kFailed;
        }
        if (innermost == nullptr || !closesInnermost(name, innermost, innermostLength)) {
            reportFormatMessage("Error. Non-matching tags found.");
            return Step::kFailed;
        }
    }
    if (reading.open == 0) {
        return Step::kComplete;
    }
    pop();
    --reading.open;
    return Step::kGoOn;
}

// Reads one tag, opening or closing, with what follows it.
Step tagStep(ContactReading& reading) {
    StreamSpan& span = reading.span;
    if (!reading.atTag && !skipPast(span, '<')) {
        return Step::kFailed;
    }
    reading.atTag = false;
    int first = peekByte(span);
    if (first == EOF) {
        reportFileEnd(span.stream);
        return Step::kFailed;
    }
    if (first != '/') {
        return openElement(reading);  // the name begins with this byte
    }
    ++span.next;
    return closeElement(reading);
}

// Reads the contact element: its tag steps, up to its closing tag.
Contact* readContactElement(ContactReading& reading) {
    for (int j = 0; j < kMaxTagSteps; ++j) {
        switch (tagStep(reading)) {
            case Step::kGoOn:
                break;
            case Step::kComplete:
                // Nothing opened inside is still open: only the draft holds anything.
                return finishDraft(&reading.draft);
            case Step::kFailed:
                abandon(reading);
                return nullptr;
        }
    }
    reportFormatNumber("Parsing Error. Contact tag limit ", kMaxTagSteps, "");
    abandon(reading);
    return nullptr;
}

}  // namespace

Contact* getContact(FILE* ptr) {
    // Only the counts and fields start filled: the arrays are filled as the
    // elements come, which spares clearing them for each contact.
    ContactReading reading;
    reading.span = beginSpan(ptr);
    reading.outer = stack_top();
    reading.draft.fields[kLastNameField] = nullptr;
    reading.draft.fields[kFirstNameField] = nullptr;
    reading.draft.fields[kPhoneField] = nullptr;
    reading.draft.attrcount = 0;
    reading.open = 0;
    reading.expected = kLastNameField;
    reading.atTag = false;
    Contact* contact = readContactElement(reading);
    endSpan(reading.span);
    return contact;
}
