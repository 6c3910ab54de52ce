// SPDX-License-Identifier: GPL-3.0-or-later
// The reading steps that the contacts file's list element and its contact
// elements share: skipping to a mark, reading a tag name or an element's text.
// Each reads a span over the stream's buffer (format/stream_span.h). The
// steps are inline, so that their common path stays in the readers' own
// code: a name or text is looked for in the buffer when it holds the most
// bytes the name or text may take, and read where it lies; near the end of
// what the buffer holds (a few tags per refill) it is read a byte at a time
// by the same rules, out of line (contacts_file_steps.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/contacts_file_vocabulary.h"
#include "format/message_sink.h"
#include "format/records.h"
#include "format/stream_span.h"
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

// A tag name as read from a file: its bytes, NUL bytes included, and their
// count; -1 when no name was read.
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
    return std::memchr(read.bytes, '\0', static_cast<std::size_t>(read.length)) != nullptr;
}

// Reads and drops every byte up to and including the next `mark`; false
// after a message when the file ends first. Between a file's tags stand a
// few bytes (a line end, tabs): a plain loop finds the mark sooner than a
// call would.
inline bool skipPast(StreamSpan& span, char mark) {
    for (;;) {
        const char* at = span.next;
        while (at != span.end && *at != mark) {
            ++at;
        }
        if (at != span.end) {
            span.next = at + 1;
            return true;
        }
        span.next = at;
        if (!refillSpan(span)) {
            reportFileEnd(span.stream);
            return false;
        }
    }
}

// A tag name or a text read a byte at a time, where it reaches past what the
// stream's buffer holds: the same rules as the inline steps below, the bytes
// gathered into `spill`.
TagName readTagNameByBytes(StreamSpan& span, char* spill, int taken, int most);
char* readTextByBytes(StreamSpan& span, int limit);
// Prints the message of a tag name over its limit.
void reportTagNameLimit();
// Prints the message of a text over its limit of `limit` - 1 bytes.
void reportTextLimit(int limit);

// A name or a text is looked for with memchr over the most bytes it may
// have: glibc compares them a vector at a time, which measured quicker than
// a loop over bytes even for names of a few bytes.

// Reads a tag name up to the '>' that ends it, which is taken too: its first
// `taken` bytes whatever they are (a '>' among them included), then bytes up
// to the '>', at most `most` in all before it. Length -1 after a message when
// the name runs past its limit (its `most` bytes are then taken) or the file
// ends. The bytes lie in the stream's buffer, or in `spill` (`most` bytes)
// when the buffer held less than `most` bytes: either way they stay valid
// until the span is next read.
inline TagName readTagName(StreamSpan& span, char* spill, int taken, int most) {
    if (spanRoom(span) < most) {
        return readTagNameByBytes(span, spill, taken, most);
    }
    const char* name = span.next;
    const char* at = static_cast<const char*>(
        std::memchr(name + taken, '>', static_cast<std::size_t>(most - taken)));
    if (at == nullptr) {
        span.next = name + most;
        reportTagNameLimit();
        return {nullptr, -1};
    }
    span.next = at + 1;
    return {name, static_cast<int>(at - name)};
}

// A block of exactly its size for a text read: a resize per element of a long
// file spared. Null after "Error Allocating memory\n".
inline char* keepText(const char* text, int stored) {
    char* block = strAlloc(nullptr, stored + 1);
    if (block != nullptr) {
        std::memcpy(block, text, static_cast<std::size_t>(stored));
        block[stored] = '\0';
    }
    return block;
}

// Reads an element's text up to and including the next '<', at most
// `length` - 1 bytes (`length` at most kFileTextSize), into a block of its
// own; null after a message when the text runs past its limit (the bytes up
// to the one over it are then taken), the file ends or the block is refused.
// The text goes from the stream's buffer straight into its block.
inline char* readText(StreamSpan& span, int length) {
    int limit = length < kFileTextSize ? length : kFileTextSize;
    if (spanRoom(span) < limit) {
        return readTextByBytes(span, limit);
    }
    const char* text = span.next;
    const char* at =
        static_cast<const char*>(std::memchr(text, '<', static_cast<std::size_t>(limit)));
    if (at == nullptr) {
        span.next = text + limit;
        reportTextLimit(limit);
        return nullptr;
    }
    span.next = at + 1;
    return keepText(text, static_cast<int>(at - text));
}

// Pushes `name`, telling whether the stack took it. The stack never alters
// a text it holds, so a constant name (the vocabulary's) may stand on it.
inline bool pushName(const char* name) {
    int before = stack_size();
    push(const_cast<char*>(name));
    return stack_size() > before;
}

}  // namespace contactsfile
