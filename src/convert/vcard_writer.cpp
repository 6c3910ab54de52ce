// SPDX-License-Identifier: GPL-3.0-or-later
// Writing contacts as vCard 4.0: one card per contact, its lines folded at 75
// octets without splitting a UTF-8 character.
#include "convert/vcard_writer.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr int kLineOctets = 75;  // longest line before its CRLF
constexpr unsigned char kContinuationMask = 0xc0;
constexpr unsigned char kContinuationBits = 0x80;
constexpr unsigned char kTwoByteLead = 0xc0;
constexpr unsigned char kThreeByteLead = 0xe0;
constexpr unsigned char kFourByteLead = 0xf0;
constexpr unsigned char kPastLeads = 0xf8;

// The attributes written as a property of their own.
struct MappedAttribute {
    const char* attribute;  // the attribute's exact name
    const char* property;   // the property written, with what comes before the value
};

constexpr MappedAttribute kMappedAttributes[] = {
    {"email", "EMAIL:"},   {"address", "ADR:;;"}, {"org", "ORG:"}, {"title", "TITLE:"},
    {"birthday", "BDAY:"}, {"note", "NOTE:"},     {"url", "URL:"}, {"nickname", "NICKNAME:"},
};

constexpr char kAddressEnd[] = ";;;;";  // the address parts after the street
constexpr char kTelScheme[] = "tel:";   // a TEL value's URI scheme, which the reader takes off
constexpr char kTelPrefix[] = "tel ";   // an attribute "tel TYPE" before its type

// A content line being written: how many octets its current physical line holds.
struct LineWriter {
    FILE* out;   // the output
    int octets;  // octets on the current physical line
};

// The octets of the UTF-8 character that begins at `text`: 1 for a byte that
// begins none, or one whose continuation bytes are not all there.
int characterLength(const unsigned char* text) {
    int length = 1;
    if (*text >= kTwoByteLead && *text < kPastLeads) {
        length = *text >= kFourByteLead ? 4 : *text >= kThreeByteLead ? 3 : 2;
    }
    for (int i = 1; i < length; ++i) {
        if ((text[i] & kContinuationMask) != kContinuationBits) {
            return 1;
        }
    }
    return length;
}

// Writes `length` bytes of one character, folding first when they would not fit.
void putCharacter(LineWriter& line, const char* bytes, int length) {
    if (line.octets + length > kLineOctets) {
        putc_unlocked('\r', line.out);
        putc_unlocked('\n', line.out);
        putc_unlocked(' ', line.out);
        line.octets = 1;
    }
    for (int i = 0; i < length; ++i) {
        putc_unlocked(bytes[i], line.out);
    }
    line.octets += length;
}

void putRaw(LineWriter& line, const char* text) {
    while (*text != '\0') {
        int length = characterLength(reinterpret_cast<const unsigned char*>(text));
        putCharacter(line, text, length);
        text += length;
    }
}

// Writes a text value with the text escapes: \\ \, \; and \n.
void putEscaped(LineWriter& line, const char* text) {
    while (*text != '\0') {
        const char* escape = nullptr;
        switch (*text) {
            case '\\':
                escape = "\\\\";
                break;
            case ',':
                escape = "\\,";
                break;
            case ';':
                escape = "\\;";
                break;
            case '\n':
                escape = "\\n";
                break;
            default:
                break;
        }
        if (escape != nullptr) {
            putCharacter(line, escape, 2);
            ++text;
            continue;
        }
        int length = characterLength(reinterpret_cast<const unsigned char*>(text));
        putCharacter(line, text, length);
        text += length;
    }
}

// Writes a parameter value's caret escapes (RFC 6868): ^^, ^n and ^'.
void putCaretEscaped(LineWriter& line, const char* text) {
    for (; *text != '\0'; ++text) {
        char c = *text;
        if (c == '^' || c == '\n' || c == '"') {
            putCharacter(line, c == '^' ? "^^" : c == '\n' ? "^n" : "^'", 2);
        } else {
            putCharacter(line, text, 1);
        }
    }
}

// Writes a TEL's value. The reader takes a leading tel: as a URI's scheme,
// so a number that begins with one gets another in front.
void putTelValue(LineWriter& line, const char* number) {
    if (strncasecmp(number, kTelScheme, sizeof kTelScheme - 1) == 0) {
        putRaw(line, kTelScheme);
    }
    putEscaped(line, number);
}

void endLine(LineWriter& line) {
    putc_unlocked('\r', line.out);
    putc_unlocked('\n', line.out);
    line.octets = 0;
}

// Whether `type` of an attribute "tel TYPE" reads back as written: lower-case
// letters, digits and '-', and not pref, which would make it the phone.
bool isPlainTelType(const char* type) {
    if (*type == '\0' || std::strcmp(type, "pref") == 0) {
        return false;
    }
    for (; *type != '\0'; ++type) {
        bool plain =
            (*type >= 'a' && *type <= 'z') || (*type >= '0' && *type <= '9') || *type == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Whether the attribute is written as a TEL; `type` then points at its type
// (empty for none).
bool isTelAttribute(const char* name, const char** type) {
    if (std::strcmp(name, "tel") == 0) {
        *type = "";
        return true;
    }
    std::size_t prefix = sizeof kTelPrefix - 1;
    if (std::strncmp(name, kTelPrefix, prefix) == 0 && isPlainTelType(name + prefix)) {
        *type = name + prefix;
        return true;
    }
    return false;
}

void writeAttribute(LineWriter& line, const attribute& entry) {
    for (const MappedAttribute& mapped : kMappedAttributes) {
        if (std::strcmp(entry.name, mapped.attribute) == 0) {
            putRaw(line, mapped.property);
            putEscaped(line, entry.value);
            if (std::strcmp(entry.name, "address") == 0) {
                putRaw(line, kAddressEnd);
            }
            endLine(line);
            return;
        }
    }
    const char* type = nullptr;
    if (isTelAttribute(entry.name, &type)) {
        putRaw(line, "TEL");
        if (*type != '\0') {
            putRaw(line, ";TYPE=");
            putRaw(line, type);
        }
        putRaw(line, ":");
        putTelValue(line, entry.value);
        endLine(line);
        return;
    }
    putRaw(line, "X-CONTACTS;NAME=\"");
    putCaretEscaped(line, entry.name);
    putRaw(line, "\":");
    putEscaped(line, entry.value);
    endLine(line);
}

// Whether a contact has an attribute written as a further TEL.
bool hasTelAttribute(const Contact* contact) {
    const char* type = nullptr;
    for (int i = 0; i < contact->attrsize; ++i) {
        if (isTelAttribute(contact->list[i].name, &type)) {
            return true;
        }
    }
    return false;
}

void writeNames(LineWriter& line, const Contact* contact) {
    putRaw(line, "FN:");
    putEscaped(line, contact->first);
    if (contact->first[0] != '\0' && contact->last[0] != '\0') {
        putRaw(line, " ");
    }
    putEscaped(line, contact->last);
    endLine(line);
    putRaw(line, "N:");
    putEscaped(line, contact->last);
    putRaw(line, ";");
    putEscaped(line, contact->first);
    putRaw(line, ";;;");
    endLine(line);
}

void writeCard(FILE* out, const Contact* contact) {
    LineWriter line{out, 0};
    putRaw(line, "BEGIN:VCARD");
    endLine(line);
    putRaw(line, "VERSION:4.0");
    endLine(line);
    writeNames(line, contact);
    // An empty phone is still written when a further TEL follows, or the
    // reader would take that one as the phone.
    if (contact->phone[0] != '\0' || hasTelAttribute(contact)) {
        putRaw(line, "TEL;PREF=1:");
        putTelValue(line, contact->phone);
        endLine(line);
    }
    for (int i = 0; i < contact->attrsize; ++i) {
        writeAttribute(line, contact->list[i]);
    }
    putRaw(line, "END:VCARD");
    endLine(line);
}

}  // namespace

void writeVcard(FILE* out, const Contact* contact) {
    writeCard(out, contact);
}

bool writeVcards(FILE* out, Contact* const* contacts, long count, ProgressReport progress) {
    flockfile(out);
    for (long i = 0; i < count; ++i) {
        writeCard(out, contacts[i]);
        if (progress != nullptr) {
            progress(i + 1);
        }
    }
    funlockfile(out);
    return std::ferror(out) == 0;
}
