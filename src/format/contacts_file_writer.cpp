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

// Adds one line "\t\t<name>value</name>\n" to the output buffer.
void gatherElement(const char* name, const char* value) {
    putTexts("\t\t<", name, ">", value, "</", name, ">\n");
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

// Adds a contact's opening tag and its three fixed elements: the markup
// between the texts is the same for every contact, so it goes in whole.
void gatherFixedElements(const Contact* temp) {
    putTexts(kContactStart.text, temp->last, kAfterLast.text, temp->first, kAfterFirst.text,
             temp->phone, kAfterPhone.text);
}

}  // namespace

void beginContactsFile(FILE* out) {
    beginOutput(out);
    putTexts(kListStart.text);
}

void writeContactElement(const Contact* temp) {
    gatherFixedElements(temp);
    for (int i = 0; i < temp->attrsize; ++i) {
        gatherElement(temp->list[i].name, temp->list[i].value);
    }
    putTexts(kContactEnd.text);
}

bool endContactsFile(FILE* out) {
    putTexts(kListEnd.text);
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
