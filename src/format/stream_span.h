// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a stream's bytes where its buffer holds them. Taken one getc at a
// time, every byte of a contacts file pays for the stream's bookkeeping, and
// the read position lives in the FILE, which every store into a name or text
// may alias; measured, that per-byte work was most of a load. A span keeps
// the position and the end of what the buffer holds in the reader's own
// variables, so that a name or a text is found with a plain loop over the
// buffer and copied once, from the buffer into its block; the stream is asked
// for more only when the span runs out, once per 1 MiB piece of a load.
//
// glibc only (as the rest of the program): the position and the end are the
// FILE's _IO_read_ptr and _IO_read_end, read and advanced in place as
// gnulib's freadptr and freadseek do. What a span has taken is handed back to
// the stream (endSpan) before the stream is read any other way, so that a
// getc, ungetc, ftell or fclose after it sees exactly the bytes taken.
#pragma once

#include <cstddef>
#include <cstdio>

// The bytes of a stream's buffer not yet taken.
struct StreamSpan {
    FILE* stream;      // the stream read
    const char* next;  // its next byte not yet taken
    const char* end;   // one past the last byte its buffer holds
};

// Begins reading `stream` in place; the span may be empty (nothing buffered yet).
inline StreamSpan beginSpan(FILE* stream) {
    if (stream->_IO_write_ptr > stream->_IO_write_base) {
        return {stream, nullptr, nullptr};  // writing: refillSpan has stdio switch over
    }
    return {stream, stream->_IO_read_ptr, stream->_IO_read_end};
}

// Hands back to the stream what the span has not taken: its next read
// starts at `span.next`.
inline void endSpan(const StreamSpan& span) {
    if (span.next != nullptr) {
        span.stream->_IO_read_ptr = const_cast<char*>(span.next);
    }
}

// Has the stream read on once the span is used up; false at the end of the
// stream or after a read error (its flags tell which), with nothing taken.
bool refillSpan(StreamSpan& span);

// The number of bytes the span holds.
inline std::ptrdiff_t spanRoom(const StreamSpan& span) {
    return span.end - span.next;
}

// Takes one byte as getc does: the byte as an unsigned char, or EOF.
inline int takeByte(StreamSpan& span) {
    if (span.next == span.end && !refillSpan(span)) {
        return EOF;
    }
    return static_cast<unsigned char>(*span.next++);
}

// The next byte as an unsigned char without taking it, or EOF.
inline int peekByte(StreamSpan& span) {
    if (span.next == span.end && !refillSpan(span)) {
        return EOF;
    }
    return static_cast<unsigned char>(*span.next);
}
