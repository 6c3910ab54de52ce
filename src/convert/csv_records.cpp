// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CSV records a block at a time: the bytes between two special bytes
// (the delimiter, a quote, CR, LF) are copied as one span.
#include "convert/csv_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/convert.h"
#include "format/heap.h"

namespace {

constexpr int kFirstCellRoom = 16;          // cells a record first has room for
constexpr unsigned char kMarkFirst = 0xef;  // the UTF-8 byte-order mark, byte by byte
constexpr unsigned char kMarkSecond = 0xbb;
constexpr unsigned char kMarkThird = 0xbf;
constexpr std::size_t kMarkLength = 3;
constexpr char kDelimiters[] = {',', ';', '\t'};  // in the order a tie goes
constexpr unsigned char kPlainByte = 0;           // what each byte is to a scan of unquoted bytes;
constexpr unsigned char kDelimiterByte = 1;       // these two are also the cells each one starts
constexpr unsigned char kStopByte = 2;            // CR, LF and a quote
constexpr int kScanWidth = 32;                    // bytes one step of the vector scan looks at

// Refills the block once it is used up; false at the end of the input.
bool fill(CsvSource* source) {
    if (source->at < source->end) {
        return true;
    }
    source->at = 0;
    source->end = std::fread(source->block, 1, kCsvBlockSize, source->in);
    return source->end > 0;
}

// Makes room for `cells` cells; false after the message of a failed allocation.
bool roomForCells(CsvRecord* record, int cells) {
    if (cells <= record->room) {
        return true;
    }
    void* grown = growArray(record->cells, &record->room, kFirstCellRoom, sizeof(CsvCell));
    if (grown == nullptr) {
        return false;
    }
    record->cells = static_cast<CsvCell*>(grown);
    return true;
}

// Appends the block's bytes from `at` up to `stop` and moves past them.
bool takeSpan(CsvSource* source, CsvRecord* record, std::size_t stop) {
    const char* start = source->block + source->at;
    bool kept = appendBytes(&record->text, start, stop - source->at);
    source->at = stop;
    return kept;
}

// Makes `kinds` the table of `delimiter`, once per delimiter.
void setKinds(CsvSource* source, char delimiter) {
    if (source->kindsDelimiter == delimiter) {
        return;
    }
    std::fill(std::begin(source->kinds), std::end(source->kinds), kPlainByte);
    source->kinds[static_cast<unsigned char>(delimiter)] = kDelimiterByte;
    for (char c : {'\r', '\n', '"'}) {
        source->kinds[static_cast<unsigned char>(c)] = kStopByte;
    }
    source->kindsDelimiter = delimiter;
}

#if defined(__SSE2__)
// Ends the cell before `free` at each delimiter whose bit is set in
// `delimiters`, the bits standing for the bytes from `offset` of the text,
// and starts a cell after it.
CsvCell* startCells(CsvCell* free, std::uint32_t delimiters, std::size_t offset, long line) {
    for (; delimiters != 0; delimiters &= delimiters - 1) {
        std::size_t at = offset + static_cast<std::size_t>(__builtin_ctz(delimiters));
        free[-1].length = at - free[-1].offset;
        free->offset = at + 1;
        free->line = line;
        ++free;
    }
    return free;
}

// The bytes wanted in 16 bytes at `at`, a bit each.
struct Marks {
    std::uint32_t delimiters;
    std::uint32_t stops;  // CR, LF and quote
};

Marks marksAt(const char* at, char delimiter) {
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    return Marks{static_cast<std::uint32_t>(
                     _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(delimiter)))),
                 static_cast<std::uint32_t>(_mm_movemask_epi8(stops))};
}

// The vector part of scanCells: 32 bytes at a time while the block holds
// them and the cells have room for 32 more. Each delimiter sets a bit of
// one mask and each CR, LF or quote a bit of another; a cell starts after
// each delimiter before the first stop. A line of short cells had the
// byte loop below spend a dozen instructions on every byte; 32 bytes a
// step rather than 16 halve the ends of startCells' loop, which the
// processor mostly guesses wrong. False at a stop.
bool scanWide(const CsvSource* source, CsvRecord* record, std::size_t base, std::size_t* i) {
    const std::size_t start = source->at;  // where the span begins, at `base` of the text
    CsvCell* free = record->cells + record->count;
    CsvCell* const last = record->cells + record->room;
    std::size_t at = *i;
    bool open = true;
    while (open && at + kScanWidth <= source->end && last - free > kScanWidth) {
        Marks low = marksAt(source->block + at, source->kindsDelimiter);
        Marks high = marksAt(source->block + at + kScanWidth / 2, source->kindsDelimiter);
        std::uint32_t delimiters = low.delimiters | high.delimiters << kScanWidth / 2;
        std::uint32_t stops = low.stops | high.stops << kScanWidth / 2;
        int taken = kScanWidth;
        if (stops != 0) {
            taken = __builtin_ctz(stops);
            delimiters &= (std::uint32_t{1} << taken) - 1;
            open = false;
        }
        free = startCells(free, delimiters, base + (at - start), source->line);
        at += static_cast<std::size_t>(taken);
    }
    record->count = static_cast<int>(free - record->cells);
    *i = at;
    return open;
}
#endif

// Scans the unquoted bytes from `i` for the cells they start, up to a CR,
// LF or quote (left at `*i`), the block's end or the cells' room. It does
// so without a branch per cell: every byte writes the length the open cell
// would have if it ended there, and where a cell after it would begin into
// the free cell, and only a delimiter keeps that length and that cell. A
// line of short and empty cells made the branch at each cell's end one the
// processor guessed wrong at almost every other cell. With SSE2, the
// vector scan takes all but the last bytes of a block. False at a stop.
bool scanCells(const CsvSource* source, CsvRecord* record, std::size_t base, std::size_t* i) {
#if defined(__SSE2__)
    if (!scanWide(source, record, base, i)) {
        return false;
    }
#endif
    const char* block = source->block;
    const unsigned char* kinds = source->kinds;
    const std::size_t start = source->at;  // where the span begins, at `base` of the text
    const long line = source->line;
    CsvCell* free = record->cells + record->count;
    std::size_t at = *i;
    const std::size_t limit =
        std::min(source->end, at + static_cast<std::size_t>(record->room - record->count - 1));
    bool open = true;
    for (; at < limit; ++at) {
        unsigned char kind = kinds[static_cast<unsigned char>(block[at])];
        if (kind == kStopByte) {
            open = false;
            break;
        }
        std::size_t offset = base + (at - start);
        free[-1].length = offset - free[-1].offset;  // kept when the byte is a delimiter
        free->offset = offset + 1;
        free->line = line;
        free += kind;
    }
    record->count = static_cast<int>(free - record->cells);
    *i = at;
    return open;
}

// Takes the unquoted bytes from `at` as one span: the cells they hold, up
// to a CR or LF, the end of the block, or a quote that opens a cell (which
// sets `*cellStart`); a quote inside a cell is one of its bytes. Every
// delimiter among them ends its cell and starts the next, whose bytes begin
// in the record's text where the span puts them: the span is copied once,
// delimiters and all, and not cell by cell.
bool takeRun(CsvSource* source, CsvRecord* record, bool* cellStart) {
    const char* block = source->block;
    const std::size_t start = source->at;
    const std::size_t base = record->text.length;
    std::size_t i = start;
    while (i < source->end) {
        // Room for a cell the scan may start and the free one it writes
        // into beyond it, so that it takes at least one byte; and room for
        // the vector scan's 32 more.
        if (!roomForCells(record, record->count + 2 + kScanWidth)) {
            return false;
        }
        if (scanCells(source, record, base, &i)) {
            continue;
        }
        bool opensCell =
            i > start && source->kinds[static_cast<unsigned char>(block[i - 1])] == kDelimiterByte;
        if (block[i] != '"' || opensCell) {
            break;
        }
        ++i;
    }
    *cellStart =
        i > start && source->kinds[static_cast<unsigned char>(block[i - 1])] == kDelimiterByte;
    return takeSpan(source, record, i);
}

// Reads a quoted part after its opening quote, up to its closing quote; a
// doubled quote is one quote. False at the end of the input (`*closed`
// left false) or when memory ran out.
bool readQuoted(CsvSource* source, CsvRecord* record, bool* closed) {
    *closed = false;
    while (fill(source)) {
        const char* start = source->block + source->at;
        std::size_t left = source->end - source->at;
        const auto* quote = static_cast<const char*>(std::memchr(start, '"', left));
        std::size_t stop =
            quote == nullptr ? source->end : source->at + static_cast<std::size_t>(quote - start);
        source->line += static_cast<long>(
            std::count(start, static_cast<const char*>(source->block + stop), '\n'));
        if (!takeSpan(source, record, stop)) {
            return false;
        }
        if (quote == nullptr) {
            continue;
        }
        ++source->at;
        if (!fill(source) || source->block[source->at] != '"') {
            *closed = true;
            return true;
        }
        ++source->at;
        if (!appendByte(&record->text, '"')) {
            return false;
        }
    }
    return true;
}

// Moves past a record's end that begins with CR: more CRs, then an LF.
void passLineEnd(CsvSource* source) {
    while (fill(source) && source->block[source->at] == '\r') {
        ++source->at;
    }
    if (fill(source) && source->block[source->at] == '\n') {
        ++source->at;
    }
}

// Each cell but the last was given its length at its delimiter, by the
// scan that found it (a loop over the cells afterwards was a fifth of the
// reading of a wide row of empty cells); the last ends where the record does.
void finishCells(CsvRecord* record) {
    CsvCell& last = record->cells[record->count - 1];
    last.length = record->text.length - last.offset;
}

}  // namespace

void openCsvSource(CsvSource* source, FILE* in) {
    source->in = in;
    source->at = 0;
    source->end = 0;
    source->line = 1;
    source->kindsDelimiter = '\0';
    if (fill(source) && source->end >= kMarkLength &&
        static_cast<unsigned char>(source->block[0]) == kMarkFirst &&
        static_cast<unsigned char>(source->block[1]) == kMarkSecond &&
        static_cast<unsigned char>(source->block[2]) == kMarkThird) {
        source->at = kMarkLength;
    }
}

char detectDelimiter(CsvSource* source) {
    long counts[sizeof kDelimiters] = {};
    bool quoted = false;
    fill(source);
    for (std::size_t i = source->at; i < source->end; ++i) {
        char c = source->block[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        }
        for (std::size_t d = 0; d < sizeof kDelimiters && !quoted; ++d) {
            counts[d] += c == kDelimiters[d] ? 1 : 0;
        }
    }
    std::size_t best = 0;
    for (std::size_t d = 1; d < sizeof kDelimiters; ++d) {
        best = counts[d] > counts[best] ? d : best;
    }
    return kDelimiters[best];
}

RecordResult readCsvRecord(CsvSource* source, char delimiter, CsvRecord* record, long* quoteLine) {
    record->text.length = 0;
    record->count = 0;
    if (!fill(source)) {
        return RecordResult::kEnd;
    }
    setKinds(source, delimiter);
    if (!roomForCells(record, 1)) {
        return RecordResult::kNoMemory;
    }
    record->cells[record->count++] = CsvCell{0, 0, source->line};
    bool cellStart = true;
    bool kept = true;
    while (kept && fill(source)) {
        char c = source->block[source->at];
        if (c == '"' && cellStart) {
            ++source->at;
            *quoteLine = source->line;
            bool closed = false;
            kept = readQuoted(source, record, &closed);
            if (kept && !closed) {
                return RecordResult::kQuoteNotClosed;
            }
            cellStart = false;
        } else if (c == '\n' || c == '\r') {
            ++source->at;
            if (c == '\r') {
                passLineEnd(source);
            }
            ++source->line;
            break;
        } else {
            kept = takeRun(source, record, &cellStart);
        }
    }
    if (!kept) {
        return RecordResult::kNoMemory;
    }
    finishCells(record);
    return RecordResult::kRecord;
}

bool isBlankRecord(const CsvRecord& record) {
    return record.count == 1 && record.cells[0].length == 0;
}

void releaseRecord(CsvRecord* record) {
    releaseBytes(&record->text);
    heapRelease(record->cells);
    *record = CsvRecord{};
}
