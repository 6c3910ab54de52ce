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

// The markup of one attribute's line around its name (twice) and value.
constexpr char kAttributeOpen[] = "\t\t<";
constexpr char kAttributeAfterName[] = ">";
constexpr char kAttributeClose[] = "</";
constexpr char kAttributeEnd[] = ">\n";

// Adds one attribute's line "\t\t<name>value</name>\n" to the output buffer.
void gatherElement(const char* name, const char* value) {
    putTexts(kAttributeOpen, name, kAttributeAfterName, value, kAttributeClose, name,
             kAttributeEnd);
}

constexpr std::size_t kAttributeMarkup = sizeof kAttributeOpen + sizeof kAttributeAfterName +
                                         sizeof kAttributeClose + sizeof kAttributeEnd - 4;
constexpr std::size_t kContactMarkup = sizeof kContactStart.text + sizeof kAfterLast.text +
                                       sizeof kAfterFirst.text + sizeof kAfterPhone.text +
                                       sizeof kContactEnd.text - 5;

// Adds a contact's element a line at a time, for one too large to take its
// room at once.
void gatherElementByLines(const Contact* temp) {
    gatherFixedElements(temp);
    for (int i = 0; i < temp->attrsize; ++i) {
        gatherElement(temp->list[i].name, temp->list[i].value);
    }
    putTexts(kContactEnd.text);
}

// Copies a contact's element, whose texts `lengths` measured, to `at`.
template <bool wide>
void copyElement(char* at, const Contact* temp, const ContactTextLengths& lengths) {
    using outputtext::append;
    using outputtext::appendText;
    at = append(at, kContactStart.text);
    at = appendText<wide>(at, temp->last, lengths.fixed[kLastNameField]);
    at = append(at, kAfterLast.text);
    at = appendText<wide>(at, temp->first, lengths.fixed[kFirstNameField]);
    at = append(at, kAfterFirst.text);
    at = appendText<wide>(at, temp->phone, lengths.fixed[kPhoneField]);
    at = append(at, kAfterPhone.text);
    for (int i = 0; i < temp->attrsize; ++i) {
        const attribute& entry = temp->list[i];
        at = append(at, kAttributeOpen);
        at = appendText<wide>(at, entry.name, lengths.names[i]);
        at = append(at, kAttributeAfterName);
        at = appendText<wide>(at, entry.value, lengths.values[i]);
        at = append(at, kAttributeClose);
        at = appendText<wide>(at, entry.name, lengths.names[i]);
        at = append(at, kAttributeEnd);
    }
    append(at, kContactEnd.text);
}

}  // namespace

bool measureContactTexts(const Contact* temp, ContactTextLengths* lengths) {
    if (temp->attrsize > kMaxAttributes) {
        return false;
    }
    std::size_t* fixed = lengths->fixed;
    fixed[kLastNameField] = std::strlen(temp->last);
    fixed[kFirstNameField] = std::strlen(temp->first);
    fixed[kPhoneField] = std::strlen(temp->phone);
    std::size_t sum = fixed[kLastNameField] + fixed[kFirstNameField] + fixed[kPhoneField];
    for (int i = 0; i < temp->attrsize; ++i) {
        lengths->names[i] = std::strlen(temp->list[i].name);
        lengths->values[i] = std::strlen(temp->list[i].value);
        sum += lengths->names[i] + lengths->values[i];
    }
    lengths->sum = sum;
    return true;
}

void beginContactsFile(FILE* out) {
    beginOutput(out);
    putTexts(kListStart.text);
}

// Each text's length is found once and the room of the whole element is
// taken at once: a million contacts cost a search for each text's end and a
// copy of it, not a look at the buffer for every line.
void writeContactElement(const Contact* temp) {
    ContactTextLengths lengths;
    if (!measureContactTexts(temp, &lengths)) {
        gatherElementByLines(temp);
        return;
    }
    std::size_t total = kContactMarkup + lengths.sum;
    for (int i = 0; i < temp->attrsize; ++i) {
        total += kAttributeMarkup + lengths.names[i];  // the name goes in twice
    }
    char* at = takeRoom(total);
    if (at == nullptr) {
        gatherElementByLines(temp);
        return;
    }
    if (outputtext::readsPastTextsAllowed()) {
        copyElement<true>(at, temp, lengths);
    } else {
        copyElement<false>(at, temp, lengths);
    }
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
