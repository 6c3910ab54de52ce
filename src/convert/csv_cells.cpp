// SPDX-License-Identifier: GPL-3.0-or-later
// The cells and rows of a CSV output, quoted where they must be, gathered in
// a stage and handed to the stream a block at a time.
#include "convert/csv_cells.h"

#include <algorithm>
#include <cstring>

#include "convert/csv.h"
#include "convert/field_text_check.h"
#include "format/contacts_file_vocabulary.h"

namespace {

// The bytes that quote a cell wherever they stand: ';' and tab too, so
// that the header is split by ',' whichever delimiter the reader counts.
constexpr char kQuotingText[] = ",;\t\"\r\n";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Adds `length` bytes; a run longer than the stage goes to the stream itself.
void stageBytes(RowStage* stage, const char* bytes, std::size_t length) {
    if (length > kRowStageSize - stage->used) {
        flushStage(stage);
        if (length > kRowStageSize) {
            fwrite_unlocked(bytes, 1, length, stage->out);
            return;
        }
    }
    std::memcpy(stage->bytes + stage->used, bytes, length);
    stage->used += length;
}

void stageByte(RowStage* stage, char byte) {
    if (stage->used == kRowStageSize) {
        flushStage(stage);
    }
    stage->bytes[stage->used++] = byte;
}

// A quoted cell: its bytes between quotes, each quote in it doubled. The
// runs between quotes go as they are.
void stageQuoted(RowStage* stage, const char* text, std::size_t length) {
    stageByte(stage, '"');
    const char* end = text + length;
    while (text < end) {
        const void* quote = std::memchr(text, '"', static_cast<std::size_t>(end - text));
        const char* stop = quote == nullptr ? end : static_cast<const char*>(quote) + 1;
        stageBytes(stage, text, static_cast<std::size_t>(stop - text));
        if (quote != nullptr) {
            stageByte(stage, '"');
        }
        text = stop;
    }
    stageByte(stage, '"');
}

#if defined(__SSE2__)
// A bit for each of 16 bytes that is one of kQuotingText's.
unsigned quotingBits(__m128i run) {
    __m128i marked = _mm_setzero_si128();
    for (std::size_t i = 0; i + 1 < sizeof kQuotingText; ++i) {
        marked = _mm_or_si128(marked, _mm_cmpeq_epi8(run, _mm_set1_epi8(kQuotingText[i])));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(marked));
}
#endif

bool isQuoting(char byte) {
    return byte != '\0' && std::strchr(kQuotingText, byte) != nullptr;
}

// A cell, quoted when it holds a byte of kQuotingText or begins or ends
// with a blank or a tab; otherwise its bytes as one run. Its length comes
// first, then a look in line over 16 bytes at a time for the bytes that
// quote it: strcspn, which found both at once, spent on its compares of
// strings (slow instructions, each waiting for the last) twice what a
// short cell's plain compares take. A loop that looked at and copied a byte
// at a time had taken half of a row's writing.
void stageCell(RowStage* stage, const char* text) {
    std::size_t length = std::strlen(text);
    if (length == 0) {
        return;
    }
#if defined(__SSE2__)
    auto marks = [](__m128i run) { return quotingBits(run); };
#else
    auto marks = [](int) { return 0U; };
#endif
    if (holdsMarkedByte(text, length, marks, isQuoting) || isBlank(text[0]) ||
        isBlank(text[length - 1])) {
        stageQuoted(stage, text, length);
    } else {
        stageBytes(stage, text, length);
    }
}

// Gathers one row and its CRLF.
void stageRow(RowStage* stage, const char* const* cells, long columns) {
    for (long i = 0; i < columns; ++i) {
        if (i > 0) {
            stageByte(stage, ',');
        }
        stageCell(stage, cells[i]);
    }
    stageBytes(stage, "\r\n", 2);
}

// A run of commas as long as the most that stageCommas writes in one move.
constexpr std::size_t kCommaRun = 32;
constexpr char kCommas[kCommaRun + 1] = ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,";

// stageCommas's way for a run longer than kCommaRun or a stage near full.
void stageManyCommas(RowStage* stage, long count) {
    while (count > 0) {
        if (stage->used == kRowStageSize) {
            flushStage(stage);
        }
        auto run = std::min(static_cast<std::size_t>(count), kRowStageSize - stage->used);
        std::memset(stage->bytes + stage->used, ',', run);
        stage->used += run;
        count -= static_cast<long>(run);
    }
}

// Adds `count` commas: the empty cells between two that hold text. A row
// has a few such runs, most of one comma or a handful: while the stage has
// room, kCommaRun commas go in by one move of that fixed size, of which the
// stage counts only `count` (the rest is room the next bytes write over),
// without the call of memset that cost more than the commas did.
inline void stageCommas(RowStage* stage, long count) {
    static_assert(sizeof kCommas == kCommaRun + 1, "a comma for each byte of the run");
    if (static_cast<unsigned long>(count) <= kCommaRun &&
        kRowStageSize - stage->used >= kCommaRun) {
        std::memcpy(stage->bytes + stage->used, kCommas, kCommaRun);
        stage->used += static_cast<std::size_t>(count);
    } else {
        stageManyCommas(stage, count);
    }
}

}  // namespace

void startStage(RowStage* stage, FILE* out) {
    stage->out = out;
    stage->used = 0;
}

void flushStage(RowStage* stage) {
    if (stage->used > 0) {
        fwrite_unlocked(stage->bytes, 1, stage->used, stage->out);
        stage->used = 0;
    }
}

// Only the cells that hold text are visited: most cells of a wide list are
// empty, and going through each of them was most of the writing of a row.
void stageContactRow(RowStage* stage, const Contact* contact, const PlacedCell* placed, int count,
                     long columns) {
    const char* fields[kFixedFieldCount] = {contact->last, contact->first, contact->phone};
    for (int field = 0; field < kFixedFieldCount; ++field) {
        stageCommas(stage, field > 0 ? 1 : 0);
        stageCell(stage, fields[field]);
    }
    long column = kFixedFieldCount - 1;  // the last column written
    for (int i = 0; i < count; ++i) {
        stageCommas(stage, placed[i].column - column);
        stageCell(stage, placed[i].text);
        column = placed[i].column;
    }
    stageCommas(stage, columns - 1 - column);
    stageBytes(stage, "\r\n", 2);
}

void writeCsvCell(FILE* out, const char* text) {
    RowStage stage;
    startStage(&stage, out);
    stageCell(&stage, text);
    flushStage(&stage);
}

void writeCsvRow(FILE* out, const char* const* cells, long columns) {
    RowStage stage;
    startStage(&stage, out);
    stageRow(&stage, cells, columns);
    flushStage(&stage);
}
