// SPDX-License-Identifier: GPL-3.0-or-later
// The L and V commands: a contacts file read into the list, and the list
// written to a file through the safe replacement.
#include "console/file_commands.h"

#include <cstddef>
#include <cstdio>

#include "console/console_input.h"
#include "console/contact_list.h"
#include "console/file_watch.h"
#include "console/load_source.h"
#include "console/session_signals.h"
#include "console/terminal_input.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/file_replace.h"
#include "format/heap.h"

namespace {

constexpr std::size_t kFileBufferSize = std::size_t{1} << 20;  // a contacts file is read in
                                                               // few, large reads

// The stdio buffer of a loaded file. stdio takes the size asked for only
// with a buffer given: without one it reads in blocks of the file system's
// size (4 or 8 KiB), a read call for each. No page of it is touched before
// a load, though the system counts it as committed from the start.
char loadBuffer[kFileBufferSize];

// Writes the whole list as a contacts file; false when a write failed.
bool writeList(FILE* out, void* /*context*/) {
    beginContactsFile(out);
    visitContacts(writeContactElement);
    return endContactsFile(out);
}

// Asks whether to save over a file that changed since this run loaded or
// saved it; true for Y. The answer is read as the quit question's: empty
// lines are passed over and any other character asks again; the rest of the
// answer's line is dropped. N, and Ctrl-C, say the contacts were not saved;
// when the input ends, nothing more is said and the command loop ends the
// program unsaved.
bool overwriteAllowed() {
    printPrompt(kPromptAnswer,
                "The file has changed since it was loaded or saved.  Overwrite it? (Y/N):");
    for (;;) {
        int answer = consoleChar();
        switch (answer) {
            case EOF:
                if (interruptPending()) {
                    finishPromptLine();
                    std::printf("Contacts not saved.\n");
                }
                return false;
            case '\n':
                break;
            case 'Y':
            case 'y':
                skipRestOfLine();
                return true;
            case 'N':
            case 'n':
                skipRestOfLine();
                std::printf("Contacts not saved.\n");
                return false;
            default:
                printPromptMore("Invalid choice. Try again:");
                break;
        }
    }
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
    // Kept as opened: a change made while it is read is a change since.
    keepLoadedFile(filename, loadSourceDescriptor());
    std::setvbuf(data, loadBuffer, _IOFBF, kFileBufferSize);
    readContactsFile(data);
    std::fclose(data);
}

int saveContacts() {
    printPrompt(kPromptFileName, "Enter the name a file to save to:");
    char filename[kFileNameSize];
    if (!readFileName(filename, kSkipEmptyLines)) {
        return 0;  // the reads stopped: the command loop deals with it
    }
    if (keptFileChanged(filename) && !overwriteAllowed()) {
        return 0;
    }
    FileIdentity written{};
    // A Ctrl-C while the file is written acts once the save has ended.
    holdInterrupt();
    ReplaceResult result = replaceFile(filename, writeList, nullptr, &written);
    releaseInterrupt();
    if (result == ReplaceResult::kReplaced || result == ReplaceResult::kNotSynced) {
        keepSavedFile(filename, written);
    }
    switch (result) {
        case ReplaceResult::kReplaced:
            std::printf("Contacts saved successfully.\n");
            return 1;
        case ReplaceResult::kOpenFailed:
            std::printf("Error opening/creating file.\n");
            return 0;
        case ReplaceResult::kWriteFailed:
        case ReplaceResult::kNotSynced:
            // Not synced, the file may hold the new list already; the next
            // save writes it again.
            std::printf("Error writing file.\n");
            return 0;
    }
    return 0;
}

bool writeListTo(const char* path) {
    return replaceFile(path, writeList, nullptr) == ReplaceResult::kReplaced;
}
