// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the converter reads and writes, one row each: a format is
// added as a row here and its own reader and writer.
#pragma once

#include <cstddef>

#include "convert/convert.h"
#include "convert/input_decoding.h"

constexpr int kMostExtensions = 2;  // file name endings one format may have

// What a format kept as a folder does instead of reading and writing a
// stream. The cards its read took can be recorded (--record) once the output
// is written, and a write with `prune` (--prune) goes by the record.
struct FolderFormat {
    FolderReader read;                      // reads the folder named as the input
    FolderWriter write;                     // updates the folder named as the output
    bool (*writeRecord)(const char* path);  // the last read's record, written as a
                                            // save writes; false after its message
    void (*printSummary)();                 // the last write's line after the summary
    void (*releaseRecord)();                // releases what the last read kept
};

// One format the converter knows.
struct ConvertFormat {
    const char* name;                         // as given to --from and --to
    const char* otherName;                    // another name it goes by there; null for none
    const char* extensions[kMostExtensions];  // file name endings, any case; null when fewer
    FormatReader read;                        // reads a whole input; null for a folder
    FormatWriter write;                       // writes the contacts read; null for a folder
    const char* noContacts;      // the message for an input with nothing of the format;
                                 // null when the reader gives its own (kRefused)
    InputText text;              // how much of its input is decoded before its reader
    const FolderFormat* folder;  // a folder's reader and writer; null for a stream
};

// The format named `name`, or null.
const ConvertFormat* formatNamed(const char* name);
// The format of an existing folder, else the one a file name's extension
// stands for, or null.
const ConvertFormat* formatOfFile(const char* path);
// Writes the formats' names into `list` ("contacts, vcard, csv or vdir"), cut to
// `size` bytes with its NUL.
void listFormatNames(char* list, std::size_t size);
