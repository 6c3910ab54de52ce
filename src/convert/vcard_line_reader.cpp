// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a vCard stream's logical lines: physical lines found in a block
// read at once, and unfolded (folds and quoted-printable soft line breaks).
#include "convert/vcard_line_reader.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/text_encoding.h"
#include "convert/vcard_lines.h"

namespace {

constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t kByteOrderMarkLength = 3;

// Bytes a line's first line end byte needs after it in the block for the
// line to be used where it stands: the rest of a CR CR LF and the first
// byte of the next line, which says whether that line continues it.
constexpr std::size_t kLineEndAhead = 4;

constexpr std::size_t kChunk = 16;  // bytes one SSE2 compare looks at

// Whether the block holds a byte not yet read, after reading the next one
// when it did not; false at the end of the input or after a read error. At
// the end the block is left as it is: a line in it is still in use.
bool fillBlock(LineReader* reader) {
    if (reader->blockAt < reader->blockEnd) {
        return true;
    }
    if (reader->atEnd) {
        return false;
    }
    reader->blockAt = 0;
    reader->blockEnd = std::fread(reader->block, 1, kLineReadBlock, reader->in);
    reader->atEnd = reader->blockEnd < kLineReadBlock;
    return reader->blockEnd > 0;
}

// The next byte of the input, or EOF.
int nextByte(LineReader* reader) {
    return fillBlock(reader) ? static_cast<unsigned char>(reader->block[reader->blockAt++]) : EOF;
}

// findLineEnd without SSE2, or in a block of fewer than 16 bytes: the LF
// by memchr, then a CR before it (CR LF, or a lone CR's line end) by a
// second one. A function of its own, so that the calls it makes cost the
// SSE2 path no saved registers.
[[gnu::noinline]] const char* findLineEndByMemchr(const LineReader* reader, std::size_t at,
                                                  bool* ascii) {
    const char* block = reader->block;
    std::size_t end = reader->blockEnd;
    const auto* lf = static_cast<const char*>(std::memchr(block + at, '\n', end - at));
    const auto* cr = static_cast<const char*>(
        std::memchr(block + at, '\r',
                    static_cast<std::size_t>((lf != nullptr ? lf : block + end) - block) - at));
    const char* found = cr != nullptr ? cr : lf;
    const char* lineEnd = found != nullptr ? found : block + end;
    *ascii = isAscii(block + at, static_cast<std::size_t>(lineEnd - (block + at)));
    return found;
}

// The first CR or LF of the block from `at`, or null; `*ascii` says
// whether the bytes before it (or before the block's end) are all below
// 0x80. With SSE2 (every x86-64) one pass looks for both, 16 bytes at once,
// the last 16 of the block overlapping those before them, and never past the
// block's end: a line of a card is some 20 to 40 bytes, where a memchr for
// each byte cost two calls for every line. The same loads give the bytes'
// high bits, so that a card's text needs no pass of its own to tell whether
// it is ASCII.
const char* findLineEnd(const LineReader* reader, std::size_t at, bool* ascii) {
    const char* block = reader->block;
    std::size_t end = reader->blockEnd;
#if defined(__SSE2__)
    if (end >= kChunk) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        unsigned high = 0;  // the high bits of the line's bytes in the chunks passed
        // Bit i of the line ends' mask of the chunk at `from`, and of its high bits' one.
        auto masksAt = [block, cr, lf](std::size_t from, unsigned* highs) {
            __m128i chunk;
            std::memcpy(&chunk, block + from, sizeof chunk);
            __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
            *highs = static_cast<unsigned>(_mm_movemask_epi8(chunk));
            return static_cast<unsigned>(_mm_movemask_epi8(ends));
        };
        // The high bits of the bytes before a chunk's first line end, of `ends`.
        auto before = [](unsigned highs, unsigned ends) {
            return highs & ((ends & (0U - ends)) - 1);
        };
        unsigned highs = 0;
        for (; end - at >= kChunk; at += kChunk) {
            unsigned ends = masksAt(at, &highs);
            if (ends != 0) {
                *ascii = (high | before(highs, ends)) == 0;
                return block + at + __builtin_ctz(ends);
            }
            high |= highs;
        }
        if (at == end) {
            *ascii = high == 0;
            return nullptr;
        }
        std::size_t last = end - kChunk;  // its bytes before `at` are shifted off
        unsigned ends = masksAt(last, &highs) >> (at - last);
        highs >>= at - last;
        if (ends == 0) {
            *ascii = (high | highs) == 0;
            return nullptr;
        }
        *ascii = (high | before(highs, ends)) == 0;
        return block + at + __builtin_ctz(ends);
    }
#endif
    return findLineEndByMemchr(reader, at, ascii);
}

// Appends the bytes up to the line's end (a CR or an LF, or the end of the
// input), a block's part at once, and reads its first line end byte: that
// byte, or EOF.
int readLineBytes(LineReader* reader, ByteBuffer* into, bool* failed) {
    for (;;) {
        const char* start = reader->block + reader->blockAt;
        const char* stop = reader->block + reader->blockEnd;
        bool ascii = false;  // asked of the whole line once it is joined
        const char* end = findLineEnd(reader, reader->blockAt, &ascii);
        end = end != nullptr ? end : stop;
        if (!appendBytes(into, start, static_cast<std::size_t>(end - start))) {
            *failed = true;
            return EOF;
        }
        reader->blockAt = static_cast<std::size_t>(end - reader->block);
        if (end < stop) {
            return static_cast<unsigned char>(reader->block[reader->blockAt++]);
        }
        if (!fillBlock(reader)) {
            return EOF;
        }
    }
}

// Reads what follows a line's first line end byte `c` and counts the line.
void endLine(LineReader* reader, int c) {
    if (c == '\r') {
        // CR LF, a lone CR, and CR CR LF (one line end, as some exporters
        // write it); CR CR before anything else is two ends. A byte read
        // past the line's end is still in the block: it is given back there.
        int after = nextByte(reader);
        if (after == '\r') {
            int third = nextByte(reader);
            reader->emptyAhead = third != '\n';
            if (third != '\n' && third != EOF) {
                --reader->blockAt;
            }
        } else if (after != '\n' && after != EOF) {
            --reader->blockAt;
        }
    }
    ++reader->lines;
}

// Reads the line end at `end` of the block and counts the line. A CR LF,
// the usual one, is passed here, where both bytes are in the block (they
// are when lineInBlock found the line, unless the input ends); endLine reads
// the others.
void passLineEnd(LineReader* reader, std::size_t end) {
    const char* block = reader->block;
    if (reader->blockEnd - end >= 2 && block[end] == '\r' && block[end + 1] == '\n') {
        reader->blockAt = end + 2;
        ++reader->lines;
        return;
    }
    reader->blockAt = end;
    endLine(reader, nextByte(reader));
}

// Whether the next physical line is the empty one that a CR CR before
// another byte ended; it is read (counted) when it is.
bool takeEmptyLine(LineReader* reader) {
    if (!reader->emptyAhead) {
        return false;
    }
    reader->emptyAhead = false;
    ++reader->lines;
    return true;
}

// Appends one physical line to `into`, without its line end; false at the
// end of the input with nothing read, or when memory ran out.
bool appendPhysical(LineReader* reader, ByteBuffer* into, bool* failed) {
    if (takeEmptyLine(reader)) {
        return true;
    }
    if (!fillBlock(reader)) {
        return false;
    }
    int c = readLineBytes(reader, into, failed);
    if (*failed) {
        return false;
    }
    endLine(reader, c);
    return true;
}

// Whether the physical line at the block's read position is in the block
// whole, with its line end and the byte after that (or the input ends
// first), the block's unread bytes moved to its start and more read after
// them when it is not yet; `*end` gets its first line end byte (or the
// block's end), and `*ascii` whether the line's bytes are all below 0x80.
// False for a line the block cannot hold.
bool lineInBlock(LineReader* reader, std::size_t* end, bool* ascii) {
    for (;;) {
        const char* stop = reader->block + reader->blockEnd;
        const char* found = findLineEnd(reader, reader->blockAt, ascii);
        if ((found != nullptr && stop - found >= static_cast<std::ptrdiff_t>(kLineEndAhead)) ||
            reader->atEnd) {
            *end = static_cast<std::size_t>((found != nullptr ? found : stop) - reader->block);
            return true;
        }
        if (reader->blockAt == 0 && reader->blockEnd == kLineReadBlock) {
            return false;
        }
        std::size_t unread = reader->blockEnd - reader->blockAt;
        std::memmove(reader->block, reader->block + reader->blockAt, unread);
        std::size_t got =
            std::fread(reader->block + unread, 1, kLineReadBlock - unread, reader->in);
        reader->blockAt = 0;
        reader->blockEnd = unread + got;
        reader->atEnd = reader->blockEnd < kLineReadBlock;
    }
}

// Reads the first physical line of a logical line into `*line`: where it
// stands in the block, most lines, else (a line longer than the block)
// into reader->joined; `*joined` says which. False at the end of the input
// with nothing read, or when memory ran out.
bool firstPhysical(LineReader* reader, TextSpan* line, bool* joined, bool* failed) {
    *joined = false;
    reader->lineAscii = true;
    if (takeEmptyLine(reader)) {
        *line = TextSpan{reader->block, 0};
        return true;
    }
    if (!fillBlock(reader)) {
        return false;
    }
    if (!reader->started) {
        reader->started = true;
        if (reader->blockEnd >= kByteOrderMarkLength &&
            std::memcmp(reader->block, kByteOrderMark, kByteOrderMarkLength) == 0) {
            reader->blockAt = kByteOrderMarkLength;
            if (!fillBlock(reader)) {  // the input was the mark alone: one empty line
                ++reader->lines;
                *line = TextSpan{reader->block, 0};
                return true;
            }
        }
    }
    std::size_t end = 0;
    if (lineInBlock(reader, &end, &reader->lineAscii)) {
        *line = TextSpan{reader->block + reader->blockAt, end - reader->blockAt};
        passLineEnd(reader, end);
        return true;
    }
    *joined = true;
    reader->joined.length = 0;
    if (!appendPhysical(reader, &reader->joined, failed)) {
        return false;
    }
    *line = TextSpan{reader->joined.bytes, reader->joined.length};
    reader->lineAscii = isAscii(line->bytes, line->length);
    return true;
}

// Whether a property's value is quoted-printable, as 2.1 writes it either
// bare (;QUOTED-PRINTABLE) or as ENCODING=QUOTED-PRINTABLE.
bool isQuotedPrintable(const PropertyView& view) {
    // Without a Q in the parameters none can say QUOTED-PRINTABLE: most
    // lines, which have no parameters or others, stop here.
    if (view.paramsLength == 0 || (std::memchr(view.params, 'Q', view.paramsLength) == nullptr &&
                                   std::memchr(view.params, 'q', view.paramsLength) == nullptr)) {
        return false;
    }
    const char* cursor = view.params;
    ParamView param{};
    while (nextParam(&cursor, view.params + view.paramsLength, &param)) {
        bool bare = param.value == nullptr;
        if ((bare && isWord(param.name, param.nameLength, "QUOTED-PRINTABLE")) ||
            (!bare && isWord(param.name, param.nameLength, "ENCODING") &&
             isWord(param.value, param.valueLength, "QUOTED-PRINTABLE"))) {
            return true;
        }
    }
    return false;
}

// The first byte of the next physical line, or EOF when there is none or
// it is empty. It is in the block (see lineInBlock) or the input has
// ended, so that looking at it reads nothing while a line in the block is
// in use.
int byteAhead(LineReader* reader) {
    return reader->emptyAhead || !fillBlock(reader)
               ? EOF
               : static_cast<unsigned char>(reader->block[reader->blockAt]);
}

bool endsInEquals(const TextSpan& line) {
    return line.length > 0 && line.bytes[line.length - 1] == '=';
}

// Appends to `*line` the physical lines that continue it, in
// reader->joined, where the line is copied first unless it is there
// (`joined`); `*continued` says whether any did. False when memory ran out.
bool joinContinuations(LineReader* reader, TextSpan* line, bool joined, bool quotedPrintable,
                       bool* continued) {
    ByteBuffer& text = reader->joined;
    *continued = false;
    for (;;) {
        // A soft line break: the value goes on in the next line, whatever it
        // starts with; else a line that starts with a blank or a tab folds.
        bool soft = quotedPrintable && endsInEquals(*line);
        int next = byteAhead(reader);
        if (!(soft && reader->emptyAhead) &&
            (next == EOF || (!soft && next != ' ' && next != '\t'))) {
            return true;
        }
        if (!joined) {
            text.length = 0;
            if (!appendBytes(&text, line->bytes, line->length)) {
                return false;
            }
            joined = true;
        }
        text.length -= soft ? 1 : 0;
        std::size_t before = text.length;
        bool failed = false;
        if (!appendPhysical(reader, &text, &failed)) {
            return false;  // no memory: a line was there to read
        }
        if (!soft) {  // the fold's blank is left out
            std::memmove(text.bytes + before, text.bytes + before + 1, text.length - before - 1);
            --text.length;
        }
        *line = TextSpan{text.bytes, text.length};
        *continued = true;
    }
}

}  // namespace

LineReader startLines(FILE* in) {
    // The block is left as it is: reads fill it before any byte of it is
    // used, and a card file of a folder is read twice, each time through a
    // new reader, where clearing 32 KiB for a card of a few hundred bytes
    // would cost more than reading it.
    LineReader reader;
    reader.in = in;
    reader.joined = ByteBuffer{nullptr, 0, 0};
    reader.lines = 0;
    reader.started = false;
    reader.emptyAhead = false;
    reader.lineAscii = true;
    reader.atEnd = false;
    reader.blockAt = 0;
    reader.blockEnd = 0;
    return reader;
}

void releaseLines(LineReader* reader) {
    releaseBytes(&reader->joined);
}

bool readLogicalLine(LineReader* reader, ByteBuffer* line, long* number, bool* failed) {
    TextSpan span{nullptr, 0};
    PropertyView view{};
    bool property = false;
    if (!readPropertyLine(reader, &span, number, &view, &property, failed)) {
        return false;
    }
    line->length = 0;
    *failed = !appendBytes(line, span.bytes, span.length);
    return !*failed;
}

bool readPropertyLine(LineReader* reader, TextSpan* line, long* number, PropertyView* view,
                      bool* property, bool* failed) {
    bool joined = false;
    if (!firstPhysical(reader, line, &joined, failed)) {
        return false;
    }
    *number = reader->lines;
    // The first physical line is split once: its parameters say whether its
    // value goes on after a soft line break, and, when no line continues it
    // (most lines), its split is the logical line's, and the line is used
    // where it stands in the block.
    *property = parseProperty(line->bytes, line->length, view);
    // Most lines end with no '=' and no blank or tab starts the next one:
    // nothing can continue them, and their parameters are not asked whether
    // the value is quoted-printable.
    int ahead = byteAhead(reader);
    if (!endsInEquals(*line) && ahead != ' ' && ahead != '\t') {
        return true;
    }
    bool quotedPrintable = *property && isQuotedPrintable(*view);
    bool continued = false;
    if (!joinContinuations(reader, line, joined, quotedPrintable, &continued)) {
        *failed = true;
        return false;
    }
    if (continued) {
        *property = parseProperty(line->bytes, line->length, view);
        reader->lineAscii = isAscii(line->bytes, line->length);
    }
    return true;
}
