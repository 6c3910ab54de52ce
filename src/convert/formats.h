// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the converter reads and writes, one row each: a format is
// added as a row here and its own reader and writer.
#pragma once

#include <cstddef>

#include "convert/convert.h"
#include "convert/input_decoding.h"

constexpr int kMostExtensions = 2;  // file name endings one format may have

// One format the converter knows.
struct ConvertFormat {
    const char* name;                         // as given to --from and --to
    const char* otherName;                    // another name it goes by there; null for none
    const char* extensions[kMostExtensions];  // file name endings, any case; null when fewer
    FormatReader read;                        // reads a whole input
    FormatWriter write;                       // writes the contacts read
    const char* noContacts;  // the message for an input with nothing of the format;
                             // null when the reader gives its own (kRefused)
    InputText text;          // how much of its input is decoded before its reader
};

// The format named `name`, or null.
const ConvertFormat* formatNamed(const char* name);
// The format a file name's extension stands for, or null.
const ConvertFormat* formatOfFile(const char* path);
// Writes the formats' names into `list` ("contacts, vcard or csv"), cut to
// `size` bytes with its NUL.
void listFormatNames(char* list, std::size_t size);
