// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file: the save command and the element of one contact.
#include "contacts_file_writer.h"

#include <cstdio>
#include <cstring>

#include "console_input.h"
#include "contact_list.h"
#include "file_replace.h"
#include "program_end.h"
#include "terminal_input.h"

namespace {

// Writes the whole list; false when a write failed.
bool writeList(FILE* out, void* /*context*/) {
    std::fputs("<contacts>\n", out);
    for (Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next) {
        printContact(contact, out);
    }
    std::fputs("</contacts>\n", out);
    return std::ferror(out) == 0;
}

// Writes a text with the stream already locked by the caller.
void writeText(FILE* ptr, const char* text) {
    for (; *text != '\0'; ++text) {
        putc_unlocked(*text, ptr);
    }
}

// Writes one line "\t\t<name>value</name>\n".
void writeElement(FILE* ptr, const char* name, const char* value) {
    writeText(ptr, "\t\t<");
    writeText(ptr, name);
    writeText(ptr, ">");
    writeText(ptr, value);
    writeText(ptr, "</");
    writeText(ptr, name);
    writeText(ptr, ">\n");
}

}  // namespace

int saveContacts() {
    printPrompt(kPromptFileName, "Enter the name a file to save to:");
    char filename[kFileNameSize];
    if (!readFileName(filename, kSkipEmptyLines)) {
        endOfInput();
    }
    switch (replaceFile(filename, writeList, nullptr)) {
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

void printContact(Contact* temp, FILE* ptr) {
    // One lock for the whole element rather than one per piece.
    flockfile(ptr);
    writeText(ptr, "\t<contact>\n");
    writeElement(ptr, "lastname", temp->last);
    writeElement(ptr, "firstname", temp->first);
    writeElement(ptr, "phone", temp->phone);
    for (int i = 0; i < temp->attrsize; ++i) {
        writeElement(ptr, temp->list[i].name, temp->list[i].value);
    }
    writeText(ptr, "\t</contact>\n");
    funlockfile(ptr);
}

bool attributeNameReadsBack(const char* name) {
    // An empty name or one beginning with '/' would be read as a closing
    // tag, a '>' would end the tag early, and a fixed element's name would
    // fill that field instead.
    return name[0] != '\0' && name[0] != '/' && std::strchr(name, '>') == nullptr &&
           std::strcmp(name, "lastname") != 0 && std::strcmp(name, "firstname") != 0 &&
           std::strcmp(name, "phone") != 0;
}

bool textReadsBack(const char* text) {
    return std::strchr(text, '<') == nullptr;
}
