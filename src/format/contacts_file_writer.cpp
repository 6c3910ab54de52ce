// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the contacts file: the list element and the element of one contact.
#include "format/contacts_file_writer.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "format/contacts_file_vocabulary.h"
#include "format/output_buffer.h"

namespace {

// A run of markup made at compile time, from the vocabulary's names.
template <std::size_t size>
struct Markup {
    char text[size];  // the bytes and a NUL
};

// Joins texts, names of the vocabulary among them, into one run of markup.
template <std::size_t... sizes>
constexpr Markup<(sizes + ...) - sizeof...(sizes) + 1> joinMarkup(const char (&... parts)[sizes]) {
    Markup<(sizes + ...) - sizeof...(sizes) + 1> joined{};
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(parts)...}) {
        for (; *part != '\0'; ++part) {
            joined.text[at++] = *part;
        }
    }
    return joined;
}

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

// The markup of the list's element around its contacts.
constexpr auto kListStart = joinMarkup("<", kRootElement, ">\n");
constexpr auto kListEnd = joinMarkup("</", kRootElement, ">\n");

// The markup of a contact's element around its three fixed texts, and its end.
constexpr auto kContactStart =
    joinMarkup("\t<", kContactElement, ">\n\t\t<", kLastNameElement, ">");
constexpr auto kAfterLast = joinMarkup("</", kLastNameElement, ">\n\t\t<", kFirstNameElement, ">");
constexpr auto kAfterFirst = joinMarkup("</", kFirstNameElement, ">\n\t\t<", kPhoneElement, ">");
constexpr auto kAfterPhone = joinMarkup("</", kPhoneElement, ">\n");
constexpr auto kContactEnd = joinMarkup("\t</", kContactElement, ">\n");
constexpr std::size_t kFixedMarkup = sizeof kContactStart.text + sizeof kAfterLast.text +
                                     sizeof kAfterFirst.text + sizeof kAfterPhone.text - 4;

// Adds a contact's opening tag and its three fixed elements: the markup
// between the texts is the same for every contact, so it is copied whole.
void gatherFixedElements(const Contact* temp) {
    std::size_t last = std::strlen(temp->last);
    std::size_t first = std::strlen(temp->first);
    std::size_t phone = std::strlen(temp->phone);
    char* at = outputRoom(kFixedMarkup + last + first + phone);
    if (at == nullptr) {  // longer than the whole buffer
        gatherLiteral(kContactStart.text);
        putBytes(temp->last, last);
        gatherLiteral(kAfterLast.text);
        putBytes(temp->first, first);
        gatherLiteral(kAfterFirst.text);
        putBytes(temp->phone, phone);
        gatherLiteral(kAfterPhone.text);
        return;
    }
    at = copyLiteral(at, kContactStart.text);
    at = copyTo(at, temp->last, last);
    at = copyLiteral(at, kAfterLast.text);
    at = copyTo(at, temp->first, first);
    at = copyLiteral(at, kAfterFirst.text);
    at = copyTo(at, temp->phone, phone);
    copyLiteral(at, kAfterPhone.text);
}

}  // namespace

void beginContactsFile(FILE* out) {
    beginOutput(out);
    gatherLiteral(kListStart.text);
}

void writeContactElement(const Contact* temp) {
    gatherFixedElements(temp);
    for (int i = 0; i < temp->attrsize; ++i) {
        gatherElement(temp->list[i].name, temp->list[i].value);
    }
    gatherLiteral(kContactEnd.text);
}

bool endContactsFile(FILE* out) {
    gatherLiteral(kListEnd.text);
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
