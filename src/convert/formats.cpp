// SPDX-License-Identifier: GPL-3.0-or-later
// The formats the converter reads and writes, one row each.
#include "convert/formats.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "convert/csv.h"
#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "convert/vdir.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"

namespace {

// The contacts file, read by the loader of the contacts program. It reads a
// file in one step, which shows no progress, and prints its own message when
// it refuses one.
ReadResult readContactsInput(FILE* in, ContactBatch* batch, ProgressReport /*progress*/) {
    return readContactBatch(in, batch) ? ReadResult::kRead : ReadResult::kRefused;
}

constexpr FolderFormat kVdirFolder{readVdir, writeVdir, writeVdirRecord, printVdirSummary,
                                   releaseVdirRecord};

// A name ending in '/', like an existing folder, is a vdir.
constexpr ConvertFormat kFormats[] = {
    {"contacts",
     nullptr,
     {".xml", nullptr},
     readContactsInput,
     writeContactArray,
     nullptr,
     InputText::kAsIs,
     nullptr},
    {"vcard",
     "vcf",
     {".vcf", ".vcard"},
     readVcards,
     writeVcards,
     "no BEGIN:VCARD found",
     InputText::kPerValue,
     nullptr},
    {"csv",
     nullptr,
     {".csv", nullptr},
     readCsv,
     writeCsv,
     "no header row",
     InputText::kWhole,
     nullptr},
    // Google's and Outlook's CSV are read as any CSV: the columns name their fields.
    {"google-csv",
     nullptr,
     {nullptr, nullptr},
     readCsv,
     writeGoogleCsv,
     "no header row",
     InputText::kWhole,
     nullptr},
    {"outlook-csv",
     nullptr,
     {nullptr, nullptr},
     readCsv,
     writeOutlookCsv,
     "no header row",
     InputText::kWhole,
     nullptr},
    // Each card file is decoded as a vCard input is, by the folder's reader.
    {"vdir",
     nullptr,
     {"/", nullptr},
     nullptr,
     nullptr,
     nullptr,
     InputText::kPerValue,
     &kVdirFolder},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

// The first folder format, when `path` names an existing folder; else null.
const ConvertFormat* formatOfFolder(const char* path) {
    struct stat facts {};
    if (std::strcmp(path, "-") == 0 || stat(path, &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        return nullptr;
    }
    for (const ConvertFormat& format : kFormats) {
        if (format.folder != nullptr) {
            return &format;
        }
    }
    return nullptr;
}

}  // namespace

const ConvertFormat* formatNamed(const char* name) {
    for (const ConvertFormat& format : kFormats) {
        if (std::strcmp(name, format.name) == 0 ||
            (format.otherName != nullptr && std::strcmp(name, format.otherName) == 0)) {
            return &format;
        }
    }
    return nullptr;
}

const ConvertFormat* formatOfFile(const char* path) {
    const ConvertFormat* folder = formatOfFolder(path);
    if (folder != nullptr) {
        return folder;
    }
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
