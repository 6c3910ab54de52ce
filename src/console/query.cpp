// SPDX-License-Identifier: GPL-3.0-or-later
// The query for mail programs: FILE is read with the loader's batch read,
// without the list or any dialogue, and each e-mail attribute of a contact
// that holds TEXT in its names or e-mail addresses is printed as
// "ADDRESS<TAB>FIRST LAST<TAB>TYPE", after a first line that mutt shows.
#include "console/query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "format/contacts_file_reader.h"
#include "format/message_sink.h"

namespace {

constexpr int kStatusFound = 0;     // at least one address printed
constexpr int kStatusNone = 1;      // no contact matched
constexpr int kStatusFailed = 2;    // a usage error, or FILE could not be loaded
constexpr int kQueryArguments = 4;  // contacts --query TEXT FILE
constexpr char kQueryOption[] = "--query";
constexpr char kEmail[] = "email";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

// Whether the attribute is an e-mail address: `email` or `email TYPE`; its
// type (empty for none) in `*type`.
bool isEmail(const attribute& entry, const char** type) {
    std::size_t length = sizeof kEmail - 1;
    if (std::strncmp(entry.name, kEmail, length) != 0) {
        return false;
    }
    if (entry.name[length] == '\0') {
        *type = "";
        return true;
    }
    *type = entry.name + length + 1;
    return entry.name[length] == ' ';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` holds `wanted`, ASCII letters in any case.
bool holdsText(const char* text, const char* wanted) {
    std::size_t length = std::strlen(wanted);
    for (const char* start = text;; ++start) {
        std::size_t i = 0;
        while (i < length && start[i] != '\0' && lowerAscii(start[i]) == lowerAscii(wanted[i])) {
            ++i;
        }
        if (i == length) {
            return true;
        }
        if (*start == '\0') {
            return false;
        }
    }
}

bool contactMatches(const Contact* contact, const char* wanted) {
    if (holdsText(contact->last, wanted) || holdsText(contact->first, wanted)) {
        return true;
    }
    const char* type = nullptr;
    for (int i = 0; i < contact->attrsize; ++i) {
        if (isEmail(contact->list[i], &type) && holdsText(contact->list[i].value, wanted)) {
            return true;
        }
    }
    return false;
}

// Prints a text on its field of the line: a control byte (a tab, a line
// break) would break the line's form, so it becomes a blank.
void printOnField(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        std::putchar(byte < kFirstPrintable || byte == kDelete ? ' ' : byte);
    }
}

// Prints one line per e-mail attribute; how many.
long printAddresses(const Contact* contact) {
    long printed = 0;
    const char* type = nullptr;
    for (int i = 0; i < contact->attrsize; ++i) {
        if (!isEmail(contact->list[i], &type)) {
            continue;
        }
        printOnField(contact->list[i].value);
        std::putchar('\t');
        // The name as a vCard's FN gives it: first and last, a blank between.
        printOnField(contact->first);
        if (contact->first[0] != '\0' && contact->last[0] != '\0') {
            std::putchar(' ');
        }
        printOnField(contact->last);
        std::putchar('\t');
        printOnField(type);
        std::putchar('\n');
        ++printed;
    }
    return printed;
}

// Prints one of the format library's messages on standard error: standard
// output carries only the answer.
void printOnStandardError(const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// Reads FILE whole, the loader's messages going to standard error; false
// when it cannot be loaded.
bool loadQueried(const char* path, ContactBatch* batch) {
    FILE* data = std::fopen(path, "r");
    if (data == nullptr) {
        std::fprintf(stderr, "Error in opening/reading file\n");
        return false;
    }
    setFormatMessageSink(printOnStandardError);
    bool loaded = readContactBatch(data, batch);
    setFormatMessageSink(nullptr);
    std::fclose(data);
    return loaded;
}

int query(const char* wanted, const char* path) {
    ContactBatch batch{nullptr, 0, 0};
    if (!loadQueried(path, &batch)) {
        releaseContactBatch(&batch);
        return kStatusFailed;
    }
    // The list's order: by last name, equal names in file order.
    std::stable_sort(batch.contacts, batch.contacts + batch.count,
                     [](const Contact* one, const Contact* other) {
                         return std::strcmp(one->last, other->last) < 0;
                     });
    std::printf("Searching contacts for %s\n", wanted);
    long printed = 0;
    for (int i = 0; i < batch.count; ++i) {
        if (contactMatches(batch.contacts[i], wanted)) {
            printed += printAddresses(batch.contacts[i]);
        }
    }
    releaseContactBatch(&batch);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "contacts: cannot write to standard output\n");
        return kStatusFailed;
    }
    return printed > 0 ? kStatusFound : kStatusNone;
}

}  // namespace

int runQueryCommand(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        asked = asked || std::strcmp(argv[i], kQueryOption) == 0;
    }
    if (!asked) {
        return kNoQuery;
    }
    if (argc != kQueryArguments || std::strcmp(argv[1], kQueryOption) != 0) {
        std::fprintf(stderr, "contacts: usage: contacts --query TEXT FILE\n");
        return kStatusFailed;
    }
    return query(argv[2], argv[3]);
}
