// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file: the list element and the element of one contact.
#include "format/contacts_file_writer.h"

#include <cstdio>
#include <cstring>

#include "format/output_buffer.h"

namespace {

// Adds one line "\t\t<name>value</name>\n" to the output buffer.
void gatherElement(const char* name, const char* value) {
    putTexts("\t\t<", name, ">", value, "</", name, ">\n");
}

// The markup of a contact's element around its three fixed texts.
constexpr char kContactStart[] = "\t<contact>\n\t\t<lastname>";
constexpr char kAfterLast[] = "</lastname>\n\t\t<firstname>";
constexpr char kAfterFirst[] = "</firstname>\n\t\t<phone>";
constexpr char kAfterPhone[] = "</phone>\n";

// Adds a contact's opening tag and its three fixed elements: the markup
// between the texts is the same for every contact, so it goes in whole.
void gatherFixedElements(const Contact* temp) {
    putTexts(kContactStart, temp->last, kAfterLast, temp->first, kAfterFirst, temp->phone,
             kAfterPhone);
}

}  // namespace

void beginContactsFile(FILE* out) {
    beginOutput(out);
    putTexts("<contacts>\n");
}

void writeContactElement(const Contact* temp) {
    gatherFixedElements(temp);
    for (int i = 0; i < temp->attrsize; ++i) {
        gatherElement(temp->list[i].name, temp->list[i].value);
    }
    putTexts("\t</contact>\n");
}

bool endContactsFile(FILE* out) {
    putTexts("</contacts>\n");
    bool whole = endOutput();
    return whole && std::ferror(out) == 0;
}

bool writeContactArray(FILE* out, Contact* const* contacts, long count,
                       void (*written)(long count)) {
    beginContactsFile(out);
    for (long i = 0; i < count; ++i) {
        writeContactElement(contacts[i]);
        if (written != nullptr) {
            written(i + 1);
        }
    }
    return endContactsFile(out);
}

void printContact(Contact* temp, FILE* ptr) {
    beginOutput(ptr);
    writeContactElement(temp);
    endOutput();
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
