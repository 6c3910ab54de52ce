// SPDX-License-Identifier: GPL-3.0-or-later
// Refilling a span over a stream's buffer.
#include "format/stream_span.h"

bool refillSpan(StreamSpan& span) {
    endSpan(span);  // the whole span is taken: the stream's buffer is used up
    // getc has stdio fill its buffer (or switch from the write or put-back
    // area); the byte it took is put straight back, so that the span begins
    // with it. Put back right after it was read, it only steps the position
    // back by one.
    int c = getc_unlocked(span.stream);
    if (c == EOF) {
        span.next = nullptr;
        span.end = nullptr;
        return false;
    }
    std::ungetc(c, span.stream);
    span = beginSpan(span.stream);
    return true;
}
