// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the converter reads and writes, one row each.
#include "convert/formats.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "convert/csv.h"
#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"

namespace {

// The contacts file, read by the loader of the contacts program. It reads a
// file in one step, which shows no progress, and prints its own message when
// it refuses one.
ReadResult readContactsInput(FILE* in, ContactBatch* batch, ProgressReport /*progress*/) {
    return readContactBatch(in, batch) ? ReadResult::kRead : ReadResult::kRefused;
}

constexpr ConvertFormat kFormats[] = {
    {"contacts", {".xml", nullptr}, readContactsInput, writeContactArray, nullptr},
    {"vcard", {".vcf", ".vcard"}, readVcards, writeVcards, "no BEGIN:VCARD found"},
    {"csv", {".csv", nullptr}, readCsv, writeCsv, "no header row"},
    {"google-csv", {nullptr, nullptr}, readCsv, writeGoogleCsv, "no header row"},
    {"outlook-csv", {nullptr, nullptr}, readCsv, writeOutlookCsv, "no header row"},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

}  // namespace

const ConvertFormat* formatNamed(const char* name) {
    for (const ConvertFormat& format : kFormats) {
        if (std::strcmp(name, format.name) == 0) {
            return &format;
        }
    }
    return nullptr;
}

const ConvertFormat* formatOfFile(const char* path) {
    std::size_t length = std::strlen(path);
    for (const ConvertFormat& format : kFormats) {
        for (const char* extension : format.extensions) {
            if (extension == nullptr) {
                break;
            }
            std::size_t size = std::strlen(extension);
            if (length > size && strcasecmp(path + length - size, extension) == 0) {
                return &format;
            }
        }
    }
    return nullptr;
}

void listFormatNames(char* list, std::size_t size) {
    std::size_t at = 0;
    list[0] = '\0';
    for (int i = 0; i < kFormatCount && at < size; ++i) {
        const char* before = i == 0 ? "" : i == kFormatCount - 1 ? " or " : ", ";
        int written = std::snprintf(list + at, size - at, "%s%s", before, kFormats[i].name);
        if (written < 0) {
            return;
        }
        at += static_cast<std::size_t>(written);
    }
}
