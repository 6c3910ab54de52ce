// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the contacts file: the root and list elements,
// and the texts of elements (the contact elements are read in
// contact_element_reader.cpp).
#include "format/contacts_file_reader.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "format/contacts_file_steps.h"
#include "format/heap.h"
#include "format/message_sink.h"
#include "format/stream_span.h"
#include "format/tag_stack.h"

char* freadstring(int length, FILE* stream) {
    StreamSpan span = beginSpan(stream);
    bool ended = false;
    char* text = contactsfile::readText(span, length, &ended);
    endSpan(span);
    if (ended) {
        std::ungetc('<', stream);  // the next tag step reads it again, the text kept or not
    }
    return text;
}

namespace {

using contactsfile::pushName;
using contactsfile::readTagName;
using contactsfile::sameTagName;
using contactsfile::skipPast;
using contactsfile::TagName;

constexpr int kRootLength = lengthOf(kRootElement);

// Whether `read` is the closing tag's name of the element `name`: a '/' and
// the name.
bool closesElement(TagName read, const char* name, int nameLength) {
    return read.length == nameLength + 1 && read.bytes[0] == '/' &&
           sameTagName({read.bytes + 1, nameLength}, name, nameLength);
}

// Whether a contact's opening tag, its name and '>', is next in the span,
// which is then taken: the tag of every contact of a well-formed file, known
// by one compare of a length the compiler knows, so that the contact's read
// need not wait for a search for the '>'. readTagName would find the same
// name there, since it holds no '>'.
bool contactTagFollows(StreamSpan& span) {
    constexpr int kLength = lengthOf(kContactElement);
    if (spanRoom(span) <= kLength || span.next[kLength] != '>' ||
        std::memcmp(span.next, kContactElement, kLength) != 0) {
        return false;
    }
    span.next += kLength + 1;
    return true;
}

constexpr int kFirstBatchRoom = 1024;  // contacts a file's batch first has room for

// Reads the contacts after the root tag into `batch`; true when the list's
// closing tag ended it, false after the message of the first fault.
bool readContacts(FILE* data, ContactBatch& batch) {
    for (;;) {
        int check = testTag(data);
        if (check <= 0) {
            return check == 0;
        }
        Contact* newcontact = getContact(data);
        pop();  // the contact's own entry, pushed by testTag
        if (newcontact == nullptr || !keepContact(&batch, newcontact)) {
            return false;
        }
    }
}

}  // namespace

bool readContactBatch(FILE* data, ContactBatch* batch) {
    stack_init();
    bool whole = testRoot(data) != 0 && readContacts(data, *batch);
    stack_init();  // the nodes kept for the read's pushes are released with it
    return whole;
}

void releaseContactBatch(ContactBatch* batch) {
    for (int i = 0; i < batch->count; ++i) {
        freeContact(batch->contacts[i]);
    }
    heapRelease(batch->contacts);
    *batch = ContactBatch{nullptr, 0, 0};
}

bool keepContact(ContactBatch* batch, Contact* contact) {
    if (batch->count == batch->room) {
        if (batch->room > INT_MAX / 2) {  // no more contacts than an int counts
            reportFormatMessage("Error allocating memory");
            freeContact(contact);
            return false;
        }
        int room = batch->room == 0 ? kFirstBatchRoom : batch->room * 2;
        // The entries are pointers: it is their size that is wanted here.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        std::size_t bytes = sizeof(Contact*) * static_cast<std::size_t>(room);
        void* grown = heapResize(batch->contacts, bytes);
        if (grown == nullptr) {
            reportFormatMessage("Error allocating memory");
            freeContact(contact);
            return false;
        }
        batch->contacts = static_cast<Contact**>(grown);
        batch->room = room;
    }
    batch->contacts[batch->count++] = contact;
    return true;
}

int testRoot(FILE* ptr) {
    StreamSpan span = beginSpan(ptr);
    if (!skipPast(span, '<')) {
        endSpan(span);
        return 0;
    }
    // A bounded line read: 8 characters, fewer when a newline or the end of
    // the file comes first.
    char root[kRootLength + 1];
    int length = 0;
    while (length < kRootLength) {
        int c = takeByte(span);
        if (c == EOF) {
            break;
        }
        root[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    endSpan(span);
    root[length] = '\0';
    if (std::ferror(ptr) != 0) {
        reportFormatMessage("Error in opening/reading file");
        return 0;
    }
    if (!sameTagName({root, length}, kRootElement, kRootLength)) {
        reportFormatMessage("Invalid formatting. Root element must be \"contacts\"");
        return 0;
    }
    return pushName(kRootElement) ? 1 : 0;
}

int testTag(FILE* ptr) {
    StreamSpan span = beginSpan(ptr);
    char spill[kTagNameSize];
    TagName name{nullptr, -1};
    if (skipPast(span, '<')) {
        if (contactTagFollows(span)) {
            endSpan(span);
            return pushName(kContactElement) ? 1 : -1;
        }
        name = readTagName(span, spill, 0, kTagNameSize);
    }
    endSpan(span);  // the name's bytes stay where they are until the stream is read
    if (name.length < 0) {
        return -1;
    }
    if (sameTagName(name, kContactElement, lengthOf(kContactElement))) {
        return pushName(kContactElement) ? 1 : -1;
    }
    if (closesElement(name, kRootElement, kRootLength)) {
        return 0;
    }
    reportFormatMessage("Parsing Error. Unexpected tag.");
    return -1;
}
