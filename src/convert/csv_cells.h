// SPDX-License-Identifier: GPL-3.0-or-later
// The cells and rows of a CSV output, gathered in a stage that goes to the
// stream a block at a time: a call into stdio for every cell and comma, and
// then for every row, cost more than the bytes did.
#pragma once

#include <cstddef>
#include <cstdio>

#include "format/records.h"

constexpr std::size_t kRowStageSize = 4096;  // bytes gathered before they are written

// Bytes on their way to a stream.
struct RowStage {
    FILE* out;         // the stream
    std::size_t used;  // bytes of `bytes` in use
    char bytes[kRowStageSize];
};

// An attribute's value and the column it goes to.
struct PlacedCell {
    long column;
    const char* text;
};

// Starts an empty stage for `out`.
void startStage(RowStage* stage, FILE* out);
// Writes what the stage holds to its stream and empties it.
void flushStage(RowStage* stage);
// Adds a contact's row of `columns` cells and its CRLF: its three fields,
// then its attributes' cells (`count` in `placed`, in column order), each
// quoted as writeCsvCell quotes it, and empty cells between and after them.
void stageContactRow(RowStage* stage, const Contact* contact, const PlacedCell* placed, int count,
                     long columns);
