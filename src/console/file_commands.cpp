// SPDX-License-Identifier: GPL-3.0-or-later
// The L and V commands: a contacts file read into the list, and the list
// written to a file through the safe replacement.
#include "console/file_commands.h"

#include <cstdio>

#include "console/console_input.h"
#include "console/contact_list.h"
#include "console/load_source.h"
#include "console/session_signals.h"
#include "console/terminal_input.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/file_replace.h"
#include "format/heap.h"

namespace {

constexpr int kFileBufferSize = 1 << 20;  // stdio buffer of a contacts file: few, large reads

// Writes the whole list as a contacts file; false when a write failed.
bool writeList(FILE* out, void* /*context*/) {
    beginContactsFile(out);
    visitContacts(writeContactElement);
    return endContactsFile(out);
}

}  // namespace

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
        return;  // the reads stopped: the command loop deals with it
    }
    loadContactsFrom(filename);
}

void loadContactsFrom(const char* filename) {
    FILE* data = openLoadSource(filename);
    if (data == nullptr) {
        std::printf("Error in opening/reading file\n");
        return;
    }
    std::setvbuf(data, nullptr, _IOFBF, kFileBufferSize);
    readContactsFile(data);
    std::fclose(data);
}

int saveContacts() {
    printPrompt(kPromptFileName, "Enter the name a file to save to:");
    char filename[kFileNameSize];
    if (!readFileName(filename, kSkipEmptyLines)) {
        return 0;  // the reads stopped: the command loop deals with it
    }
    // A Ctrl-C while the file is written acts once the save has ended.
    holdInterrupt();
    ReplaceResult replaced = replaceFile(filename, writeList, nullptr);
    releaseInterrupt();
    switch (replaced) {
        case ReplaceResult::kReplaced:
            std::printf("Contacts saved successfully.\n");
            return 1;
        case ReplaceResult::kOpenFailed:
            std::printf("Error opening/creating file.\n");
            return 0;
        case ReplaceResult::kWriteFailed:
            std::printf("Error writing file.\n");
            return 0;
    }
    return 0;
}

bool writeListTo(const char* path) {
    return replaceFile(path, writeList, nullptr) == ReplaceResult::kReplaced;
}
