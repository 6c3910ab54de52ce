// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file: the list element and the element of one contact.
#include "format/contacts_file_writer.h"

#include <cstdio>
#include <cstring>

#include "format/output_buffer.h"

namespace {

constexpr std::size_t kElementMarkup = 8;  // bytes of an element's line besides its name and value

// Adds one line "\t\t<name>value</name>\n" to the output buffer.
void gatherElement(const char* name, const char* value) {
    std::size_t nameLength = std::strlen(name);
    std::size_t valueLength = std::strlen(value);
    char* at = outputRoom(2 * nameLength + valueLength + kElementMarkup);
    if (at == nullptr) {  // longer than the whole buffer
        putBytes("\t\t<", 3);
        putBytes(name, nameLength);
        putBytes(">", 1);
        putBytes(value, valueLength);
        putBytes("</", 2);
        putBytes(name, nameLength);
        putBytes(">\n", 2);
        return;
    }
    at = copyTo(at, "\t\t<", 3);
    at = copyTo(at, name, nameLength);
    *at++ = '>';
    at = copyTo(at, value, valueLength);
    at = copyTo(at, "</", 2);
    at = copyTo(at, name, nameLength);
    copyTo(at, ">\n", 2);
}

// Adds a text of known length, a string literal.
template <std::size_t size>
void gatherLiteral(const char (&text)[size]) {
    putBytes(text, size - 1);
}

// The markup of a contact's element around its three fixed texts.
constexpr char kContactStart[] = "\t<contact>\n\t\t<lastname>";
constexpr char kAfterLast[] = "</lastname>\n\t\t<firstname>";
constexpr char kAfterFirst[] = "</firstname>\n\t\t<phone>";
constexpr char kAfterPhone[] = "</phone>\n";
constexpr std::size_t kFixedMarkup =
    sizeof kContactStart + sizeof kAfterLast + sizeof kAfterFirst + sizeof kAfterPhone - 4;

// Adds a contact's opening tag and its three fixed elements: the markup
// between the texts is the same for every contact, so it is copied whole.
void gatherFixedElements(const Contact* temp) {
    std::size_t last = std::strlen(temp->last);
    std::size_t first = std::strlen(temp->first);
    std::size_t phone = std::strlen(temp->phone);
    char* at = outputRoom(kFixedMarkup + last + first + phone);
    if (at == nullptr) {  // longer than the whole buffer
        gatherLiteral(kContactStart);
        putBytes(temp->last, last);
        gatherLiteral(kAfterLast);
        putBytes(temp->first, first);
        gatherLiteral(kAfterFirst);
        putBytes(temp->phone, phone);
        gatherLiteral(kAfterPhone);
        return;
    }
    at = copyLiteral(at, kContactStart);
    at = copyTo(at, temp->last, last);
    at = copyLiteral(at, kAfterLast);
    at = copyTo(at, temp->first, first);
    at = copyLiteral(at, kAfterFirst);
    at = copyTo(at, temp->phone, phone);
    copyLiteral(at, kAfterPhone);
}

}  // namespace

void beginContactsFile(FILE* out) {
    beginOutput(out);
    gatherLiteral("<contacts>\n");
}

void writeContactElement(const Contact* temp) {
    gatherFixedElements(temp);
    for (int i = 0; i < temp->attrsize; ++i) {
        gatherElement(temp->list[i].name, temp->list[i].value);
    }
    gatherLiteral("\t</contact>\n");
}

bool endContactsFile(FILE* out) {
    gatherLiteral("</contacts>\n");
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
