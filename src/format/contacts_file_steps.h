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
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finding, comparing and copying the few bytes of a name or a text. Every
// name and text of the file is at most kShortRun bytes long (a name 24, a
// text 25), and the steps below only ask about bytes they know the buffer
// or the block holds. A library call (memchr, memcmp, memcpy) on so few
// bytes spends most of its time on the call and on choosing its path by the
// size; measured, the three were a sixth of a load. These do the same work
// in a few fixed-size loads and stores, inline, and never touch a byte
// outside the run they are given.
constexpr int kShortRun = 32;
static_assert(kFileTextSize <= kShortRun && kTagNameSize <= kShortRun,
              "the names and texts read must fit a short run");

// The 8 or 4 bytes at `at`, in whatever order the machine keeps them: for
// comparing runs a word at a time (memcpy of a fixed size is one load).
inline std::uint64_t eightBytesAt(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}
inline std::uint32_t fourBytesAt(const char* at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The first `mark` among the `count` bytes from `from` (count at most
// kShortRun), or null. With SSE2 (every x86-64) two 16-byte loads cover
// any count from 16 to 32, the second ending at the run's last byte and so
// overlapping the first: each byte equal to `mark` sets one bit of a mask,
// the second load's bits shifted to the offsets they stand at, and the
// lowest bit set is the first mark. Shorter runs, and machines without
// SSE2, take a plain loop.
inline const char* findShort(const char* from, int count, char mark) {
#if defined(__SSE2__)
    if (count >= 16) {
        const __m128i marks = _mm_set1_epi8(mark);
        __m128i head;
        __m128i tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + count - 16, sizeof tail);
        auto headHits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, marks)));
        auto tailHits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, marks)));
        std::uint32_t hits = headHits | (tailHits << (count - 16));
        return hits == 0 ? nullptr : from + __builtin_ctz(hits);
    }
#endif
    for (int i = 0; i < count; ++i) {
        if (from[i] == mark) {
            return from + i;
        }
    }
    return nullptr;
}

// Whether the `count` bytes at `a` and `b` are the same (count at most
// kShortRun): 8 bytes at a time, the last word ending at the last byte and
// so overlapping the one before it; 4 and 4 the same way below 8 bytes.
inline bool sameShort(const char* a, const char* b, int count) {
    if (count >= 8) {
        for (int at = 0; at + 8 < count; at += 8) {
            if (eightBytesAt(a + at) != eightBytesAt(b + at)) {
                return false;
            }
        }
        return eightBytesAt(a + count - 8) == eightBytesAt(b + count - 8);
    }
    if (count >= 4) {
        return fourBytesAt(a) == fourBytesAt(b) &&
               fourBytesAt(a + count - 4) == fourBytesAt(b + count - 4);
    }
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// Whether `read` is exactly the `nameLength` bytes of `name`: compared by
// bytes, a NUL read inside a tag name is a byte that no element's name has.
inline bool sameTagName(TagName read, const char* name, int nameLength) {
    return read.length == nameLength && sameShort(read.bytes, name, nameLength);
}

// Whether `read` holds a NUL byte, which makes it no element's name. When
// 16 bytes from the name's start may be read (`wide`), a name shorter than
// that is looked at in one 16-byte compare, its bytes' bits kept: the loop
// of findShort would end at a count that changes from name to name, a guess
// missed for most attributes.
inline bool holdsNul(TagName read, bool wide) {
    // A name is read in place only where a whole name's room is left in the
    // buffer (readTagName), which is what makes the 16 bytes readable.
    static_assert(kTagNameSize >= 16, "a name read in place has 16 bytes after its start");
#if defined(__SSE2__)
    if (wide && read.length < 16) {
        __m128i bytes;
        std::memcpy(&bytes, read.bytes, sizeof bytes);
        auto hits = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        return (hits & ((std::uint32_t{1} << read.length) - 1)) != 0;
    }
#endif
    return findShort(read.bytes, read.length, '\0') != nullptr;
}

// Reads and drops every byte up to and including the next `mark`; false
// after a message when the file ends first. Between a file's tags stand a
// few bytes (a line end, tabs): a plain loop finds the mark sooner than a
// call would.
inline bool skipPast(StreamSpan& span, char mark) {
    // The bytes between a file the program wrote's tags are a line end and
    // one or two tabs: where the buffer holds them, the first four bytes are
    // each tried with no test for its end.
    constexpr int kFirstTried = 4;
    if (spanRoom(span) >= kFirstTried) {
        const char* at = span.next;
        for (int i = 0; i < kFirstTried; ++i) {
            if (at[i] == mark) {
                span.next = at + i + 1;
                return true;
            }
        }
        span.next = at + kFirstTried;
    }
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
char* readTextByBytes(StreamSpan& span, int limit, bool* ended);
// Prints the message of a tag name over its limit.
void reportTagNameLimit();
// Prints the message of a text over its limit of `limit` - 1 bytes.
void reportTextLimit(int limit);

// A name or a text is looked for over the most bytes it may have, all in
// the buffer (findShort).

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
    const char* at = findShort(name + taken, most - taken, '>');
    if (at == nullptr) {
        span.next = name + most;
        reportTagNameLimit();
        return {nullptr, -1};
    }
    span.next = at + 1;
    return {name, static_cast<int>(at - name)};
}

// Copies a text of `length` bytes, at most kFileTextSize, from `from` to
// `to` (the two apart), writing no byte past `length`. From 4 bytes on, in
// seven 4-byte moves spread evenly from the first byte to the last, each
// starting at most 4 bytes after the one before: the same moves whatever the
// length, where a choice among move sizes by the length (copyShort) was
// guessed wrong for texts whose lengths fall on either side of 8 or 16.
inline void copyText(char* to, const char* from, int length) {
    constexpr int kMoves = 7;
    static_assert((kFileTextSize - 4 + kMoves - 2) / (kMoves - 1) <= 4,
                  "seven moves leave no byte of a text out");
    if (length < 4) {
        for (int i = 0; i < length; ++i) {
            to[i] = from[i];
        }
        return;
    }
    for (int i = 0; i < kMoves; ++i) {
        int at = i * (length - 4) / (kMoves - 1);
        std::memcpy(to + at, from + at, 4);
    }
}

// A block of exactly its size for a text read: a resize per element of a long
// file spared. Null after "Error Allocating memory\n".
inline char* keepText(const char* text, int stored) {
    char* block = strAlloc(nullptr, stored + 1);
    if (block != nullptr) {
        copyText(block, text, stored);
        block[stored] = '\0';
    }
    return block;
}

// Reads an element's text up to and including the next '<', at most
// `length` - 1 bytes (`length` at most kFileTextSize), into a block of its
// own; null after a message when the text runs past its limit (the bytes up
// to the one over it are then taken), the file ends or the block is refused.
// `*ended` tells whether the '<' was taken, the block had or not. The text
// goes from the stream's buffer straight into its block.
inline char* readText(StreamSpan& span, int length, bool* ended) {
    int limit = length < kFileTextSize ? length : kFileTextSize;
    *ended = false;
    if (spanRoom(span) < limit) {
        return readTextByBytes(span, limit, ended);
    }
    const char* text = span.next;
    const char* at = findShort(text, limit, '<');
    if (at == nullptr) {
        span.next = text + limit;
        reportTextLimit(limit);
        return nullptr;
    }
    span.next = at + 1;
    *ended = true;
    return keepText(text, static_cast<int>(at - text));
}

// Pushes `name`, telling whether the stack took it. The stack never alters
// a text it holds, so a constant name (the vocabulary's) may stand on it.
inline bool pushName(const char* name) {
    return stack_push(const_cast<char*>(name));
}

}  // namespace contactsfile
