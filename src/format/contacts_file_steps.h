// SPDX-License-Identifier: GPL-3.0-or-later
// The reading steps that the contacts file's list element and its contact
// elements share: skipping to a mark, reading a tag name or an element's text.
// Defined here, inline, so that each reader's character loops stay tight.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/contacts_file_vocabulary.h"
#include "format/message_sink.h"
#include "format/records.h"
#include "format/tag_stack.h"

namespace contactsfile {

// Reports why a contacts file gave no more characters: a read error or its end.
inline void reportFileEnd(FILE* stream) {
    if (std::ferror(stream) != 0) {
        reportFormatMessage("Error in opening/reading file");
    } else {
        reportFormatMessage("Parsing Error. Unexpected end of file.");
    }
}

// A tag name as read from a file: its bytes, NUL bytes included, and their count.
struct TagName {
    const char* bytes;
    int length;
};

// Whether `read` is exactly the `nameLength` bytes of `name`: compared by
// bytes, a NUL read inside a tag name is a byte that no element's name has.
// Names are a few bytes long: a plain loop is quicker than a library call.
inline bool sameTagName(TagName read, const char* name, int nameLength) {
    if (read.length != nameLength) {
        return false;
    }
    for (int i = 0; i < read.length; ++i) {
        if (read.bytes[i] != name[i]) {
            return false;
        }
    }
    return true;
}

// Whether `read` holds a NUL byte, which makes it no element's name.
inline bool holdsNul(TagName read) {
    for (int i = 0; i < read.length; ++i) {
        if (read.bytes[i] == '\0') {
            return true;
        }
    }
    return false;
}

// Reads and drops every character up to and including the next `mark`.
inline bool skipPast(FILE* ptr, int mark) {
    for (;;) {
        int c = getc_unlocked(ptr);
        if (c == mark) {
            return true;
        }
        if (c == EOF) {
            reportFileEnd(ptr);
            return false;
        }
    }
}

// Reads a tag name into `name` up to the '>' that ends it, at most `most`
// characters before it. The name's length, or -1 after a message when the
// name runs past its limit or the file ends.
inline int readTagName(FILE* ptr, char* name, int most) {
    for (int length = 0; length < most; ++length) {
        int c = getc_unlocked(ptr);
        if (c == '>') {
            name[length] = '\0';
            return length;
        }
        if (c == EOF) {
            reportFileEnd(ptr);
            return -1;
        }
        name[length] = static_cast<char>(c);
    }
    reportFormatNumber("Parsing Error. Tag name limit ", kTagNameLimit, " characters");
    return -1;
}

// Reads an element's text into `text` up to and including the next '<', at
// most `length` - 1 characters; the text's length, or -1 after a message.
inline int readText(char* text, int length, FILE* stream) {
    int limit = length < kFileTextSize ? length : kFileTextSize;
    int stored = 0;
    for (;;) {
        int c = getc_unlocked(stream);
        if (c == '<') {
            return stored;
        }
        if (c == EOF) {
            reportFileEnd(stream);
            return -1;
        }
        if (stored == limit - 1) {
            reportFormatNumber("Error. Character limit ", limit - 1, ".");
            return -1;
        }
        text[stored++] = static_cast<char>(c);
    }
}

// Pushes `name`, telling whether the stack took it. The stack never alters
// a text it holds, so a constant name (the vocabulary's) may stand on it.
inline bool pushName(const char* name) {
    int before = stack_size();
    push(const_cast<char*>(name));
    return stack_size() > before;
}

// A block of exactly its size for a text read (which spares a resize per
// element of a long file); null after "Error Allocating memory\n". Inline, so
// that the text's buffer stays the caller's own: the compiler can then keep
// the stream's read position in a register while the text is read.
inline char* keepText(const char* text, int stored) {
    char* block = strAlloc(nullptr, stored + 1);
    if (block != nullptr) {
        std::memcpy(block, text, static_cast<std::size_t>(stored));
        block[stored] = '\0';
    }
    return block;
}

}  // namespace contactsfile
