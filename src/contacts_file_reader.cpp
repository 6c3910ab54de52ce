// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the contacts file: the load command, the root and contact elements
// and the texts of their elements.
#include "contacts_file_reader.h"

#include <cstdio>
#include <cstring>

#include "console_input.h"
#include "contact_list.h"
#include "heap.h"
#include "program_end.h"
#include "tag_stack.h"
#include "terminal_input.h"

namespace {

constexpr int kFileBufferSize = 1 << 16;  // stdio buffer of a contacts file

}  // namespace

void reportFileEnd(FILE* stream) {
    if (std::ferror(stream) != 0) {
        std::printf("Error in opening/reading file\n");
    } else {
        std::printf("Parsing Error. Unexpected end of file.\n");
    }
}

char* freadstring(int length, FILE* stream) {
    // The text is read into a local buffer and then given a block of exactly
    // its size, which spares a resize per element of a long file.
    char text[kFileTextSize];
    int limit = length < kFileTextSize ? length : kFileTextSize;
    int stored = 0;
    for (;;) {
        int c = getc_unlocked(stream);
        if (c == '<') {
            std::ungetc(c, stream);  // the next tag step reads it again
            char* block = strAlloc(nullptr, stored + 1);
            if (block != nullptr) {
                std::memcpy(block, text, static_cast<std::size_t>(stored));
                block[stored] = '\0';
            }
            return block;
        }
        if (c == EOF) {
            reportFileEnd(stream);
            return nullptr;
        }
        if (stored == limit - 1) {
            std::printf("Error. Character limit %d.\n", limit - 1);
            return nullptr;
        }
        text[stored++] = static_cast<char>(c);
    }
}

namespace {

constexpr int kRootLength = 8;     // "contacts"
constexpr int kTagNameSize = 25;   // a tag name: 24 characters and the NUL
constexpr int kTagNameLimit = 24;  // longest tag name
constexpr int kMaxTagSteps = 57;   // tags of a contact with 25 attributes, its end included
constexpr int kNotFixed = -1;      // an element name that is no fixed field

// Names pushed on the tag stack that need no block of their own: the stack
// only points at them, and nothing keeps them after their element closes.
char kRootName[] = "contacts";
char kContactName[] = "contact";
char kLastName[] = "lastname";
char kFirstName[] = "firstname";
char kPhoneName[] = "phone";

// The fixed elements, in the order of the fields they fill.
char* const kFixedNames[] = {kLastName, kFirstName, kPhoneName};
constexpr int kLastField = 0;
constexpr int kFirstField = 1;
constexpr int kPhoneField = 2;
constexpr int kFixedCount = 3;

// Which fixed field an element name fills, or kNotFixed for an attribute.
int fixedField(const char* name) {
    for (int field = 0; field < kFixedCount; ++field) {
        if (std::strcmp(name, kFixedNames[field]) == 0) {
            return field;
        }
    }
    return kNotFixed;
}

// Reads and drops every character up to and including the next `mark`.
bool skipPast(FILE* ptr, int mark) {
    for (;;) {
        int c = getc_unlocked(ptr);
        if (c == mark) {
            return true;
        }
        if (c == EOF) {
            reportFileEnd(ptr);
            return false;
        }
    }
}

// Reads a tag name into `name` up to the '>' that ends it, at most `most`
// characters before it. The name's length, or -1 after a message when the
// name runs past its limit or the file ends.
int readTagName(FILE* ptr, char* name, int most) {
    for (int length = 0; length < most; ++length) {
        int c = getc_unlocked(ptr);
        if (c == '>') {
            name[length] = '\0';
            return length;
        }
        if (c == EOF) {
            reportFileEnd(ptr);
            return -1;
        }
        name[length] = static_cast<char>(c);
    }
    std::printf("Parsing Error. Tag name limit 24 characters\n");
    return -1;
}

// Pushes `name`, telling whether the stack took it.
bool pushName(char* name) {
    int before = stack_size();
    push(name);
    return stack_size() > before;
}

// What one contact element has given so far.
struct ContactReading {
    char* fields[kFixedCount];        // last name, first name, phone; null until read
    attribute attrs[kMaxAttributes];  // in the order of their opening tags
    int attrcount;                    // entries filled
    int open;                         // elements opened inside the contact, not closed
};

// How one tag step ended.
enum class Step { kGoOn, kComplete, kFailed };

// Gives up a contact element: the names of the elements still open in it come
// off the tag stack, and every text read so far is released. The contact's
// own entry stays on the stack for the loader.
void abandon(ContactReading& reading) {
    for (; reading.open > 0; --reading.open) {
        pop();  // attribute names belong to their entries, released below
    }
    for (char* field : reading.fields) {
        heapRelease(field);
    }
    for (int i = 0; i < reading.attrcount; ++i) {
        freeAttributes(&reading.attrs[i]);
    }
    reading.attrcount = 0;
}

// An attribute element named `name`: its name gets a block of its own, which
// the entry keeps and the tag stack points at until the element closes.
Step openAttribute(FILE* ptr, ContactReading& reading, const char* name, int length) {
    if (reading.attrcount == kMaxAttributes) {
        std::printf("Parsing Error. Attribute limit 25\n");
        return Step::kFailed;
    }
    char* block = strAlloc(nullptr, length + 1);
    if (block == nullptr) {
        return Step::kFailed;
    }
    std::memcpy(block, name, static_cast<std::size_t>(length) + 1);
    if (!pushName(block)) {
        heapRelease(block);
        return Step::kFailed;
    }
    ++reading.open;
    attribute& entry = reading.attrs[reading.attrcount++];
    entry = attribute{block, freadstring(kFileTextSize, ptr)};
    return entry.value != nullptr ? Step::kGoOn : Step::kFailed;
}

// An opening tag whose name starts with `first`: pushes the name and reads
// the element's text into its field or a new attribute entry.
Step openElement(FILE* ptr, ContactReading& reading, int first) {
    char name[kTagNameSize];
    name[0] = static_cast<char>(first);  // even a '>' right after the '<'
    int length = readTagName(ptr, name + 1, kTagNameLimit);
    if (length < 0) {
        return Step::kFailed;
    }
    int field = fixedField(name);
    if (field == kNotFixed) {
        return openAttribute(ptr, reading, name, length + 1);
    }
    if (!pushName(kFixedNames[field])) {
        return Step::kFailed;
    }
    ++reading.open;
    char* text = freadstring(field == kPhoneField ? kFilePhoneSize : kFileTextSize, ptr);
    if (text == nullptr) {
        return Step::kFailed;
    }
    heapRelease(reading.fields[field]);  // a repeated element keeps the later text
    reading.fields[field] = text;
    return Step::kGoOn;
}

// A closing tag: it must name the innermost open element. The contact's own
// closing tag completes it only when nothing opened inside it is still open.
Step closeElement(FILE* ptr, ContactReading& reading) {
    char name[kTagNameSize + 1];
    if (readTagName(ptr, name, kTagNameSize) < 0) {
        return Step::kFailed;
    }
    const char* innermost = stack_top();
    if (innermost == nullptr || std::strcmp(name, innermost) != 0) {
        std::printf("Error. Non-matching tags found.\n");
        return Step::kFailed;
    }
    if (reading.open == 0) {
        return Step::kComplete;
    }
    pop();
    --reading.open;
    return Step::kGoOn;
}

// Reads one tag, opening or closing, with what follows it.
Step tagStep(FILE* ptr, ContactReading& reading) {
    if (!skipPast(ptr, '<')) {
        return Step::kFailed;
    }
    int first = getc_unlocked(ptr);
    if (first == EOF) {
        reportFileEnd(ptr);
        return Step::kFailed;
    }
    return first == '/' ? closeElement(ptr, reading) : openElement(ptr, reading, first);
}

// Builds the contact of a complete element; a missing fixed field gets the
// empty text.
Contact* buildContact(ContactReading& reading) {
    for (char*& field : reading.fields) {
        if (field == nullptr) {
            field = strAlloc(nullptr, 1);
            if (field == nullptr) {
                abandon(reading);
                return nullptr;
            }
            field[0] = '\0';
        }
    }
    attribute* attrs = nullptr;
    if (reading.attrcount > 0) {
        attrs = attrAlloc(nullptr, reading.attrcount);
        if (attrs == nullptr) {
            abandon(reading);
            return nullptr;
        }
        std::memcpy(attrs, reading.attrs,
                    sizeof(attribute) * static_cast<std::size_t>(reading.attrcount));
    }
    Contact* contact = createContact(reading.fields[kFirstField], reading.fields[kLastField],
                                     reading.fields[kPhoneField], attrs, reading.attrcount);
    if (contact == nullptr) {
        heapRelease(attrs);
        abandon(reading);
    }
    return contact;
}

constexpr int kFirstBatchRoom = 1024;  // contacts a file's batch first has room for

// Keeps a contact read from the file; false, with the contact released, when
// the batch cannot grow.
bool keepContact(ContactBatch& batch, Contact* contact) {
    if (batch.count == batch.room) {
        int room = batch.room == 0 ? kFirstBatchRoom : batch.room * 2;
        // The entries are pointers: it is their size that is wanted here.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        std::size_t bytes = sizeof(Contact*) * static_cast<std::size_t>(room);
        void* grown = heapResize(batch.contacts, bytes);
        if (grown == nullptr) {
            std::printf("Error allocating memory\n");
            freeContact(contact);
            return false;
        }
        batch.contacts = static_cast<Contact**>(grown);
        batch.room = room;
    }
    batch.contacts[batch.count++] = contact;
    return true;
}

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
        if (newcontact == nullptr || !keepContact(batch, newcontact)) {
            return false;
        }
    }
}

}  // namespace

bool readContactBatch(FILE* data, ContactBatch* batch) {
    stack_init();
    if (testRoot(data) == 0) {
        return false;
    }
    return readContacts(data, *batch);
}

void releaseContactBatch(ContactBatch* batch) {
    for (int i = 0; i < batch->count; ++i) {
        freeContact(batch->contacts[i]);
    }
    heapRelease(batch->contacts);
    *batch = ContactBatch{nullptr, 0, 0};
}

void readContactsFile(FILE* data) {
    // The contacts join the list once the file is read, all at once: the
    // list then takes them in its own order, which is much faster for a
    // large file in any order. The contacts before a fault are added.
    ContactBatch batch{nullptr, 0, 0};
    bool complete = readContactBatch(data, &batch);
    bool added = addContacts(batch.contacts, batch.count) != 0;
    heapRelease(batch.contacts);
    if (complete && added) {
        std::printf("Contacts loaded successfully.\n");
    }
}

void loadContacts() {
    printPrompt(kPromptFileName, "Please enter a file name to load contacts from:");
    char filename[kFileNameSize];
    if (!readFileName(filename, kTakeEmptyLine)) {
        endOfInput();
    }
    loadContactsFrom(filename);
}

void loadContactsFrom(const char* filename) {
    FILE* data = std::fopen(filename, "r");
    if (data == nullptr) {
        std::printf("Error in opening/reading file\n");
        return;
    }
    std::setvbuf(data, nullptr, _IOFBF, kFileBufferSize);
    readContactsFile(data);
    std::fclose(data);
}

int testRoot(FILE* ptr) {
    if (!skipPast(ptr, '<')) {
        return 0;
    }
    // A bounded line read: 8 characters, fewer when a newline or the end of
    // the file comes first.
    char root[kRootLength + 1];
    int length = 0;
    while (length < kRootLength) {
        int c = getc_unlocked(ptr);
        if (c == EOF) {
            break;
        }
        root[length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    root[length] = '\0';
    if (std::ferror(ptr) != 0) {
        std::printf("Error in opening/reading file\n");
        return 0;
    }
    if (std::strcmp(root, kRootName) != 0) {
        std::printf("Invalid formatting. Root element must be \"contacts\"\n");
        return 0;
    }
    return pushName(kRootName) ? 1 : 0;
}

int testTag(FILE* ptr) {
    char name[kTagNameSize];
    if (!skipPast(ptr, '<') || readTagName(ptr, name, kTagNameSize) < 0) {
        return -1;
    }
    if (std::strcmp(name, kContactName) == 0) {
        return pushName(kContactName) ? 1 : -1;
    }
    if (std::strcmp(name, "/contacts") == 0) {
        return 0;
    }
    std::printf("Parsing Error. Unexpected tag.\n");
    return -1;
}

Contact* getContact(FILE* ptr) {
    ContactReading reading{};
    for (int j = 0; j < kMaxTagSteps; ++j) {
        switch (tagStep(ptr, reading)) {
            case Step::kGoOn:
                break;
            case Step::kComplete:
                return buildContact(reading);
            case Step::kFailed:
                abandon(reading);
                return nullptr;
        }
    }
    std::printf("Parsing Error. Contact tag limit 57\n");
    abandon(reading);
    return nullptr;
}
