// SPDX-License-Identifier: GPL-3.0-or-later
// What the converter's fuzz targets share: checks that abort on a broken
// property, reading and writing a format in memory, the checks every read
// must pass, and the read with one allocation failing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "convert/input_decoding.h"
#include "convert/text_encoding.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/records.h"

namespace fuzzsupport {

inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz target: %s\n", what);
        std::abort();
    }
}

inline FILE* openBytes(const void* data, std::size_t size) {
    // An empty buffer is refused by some fmemopen versions; /dev/null reads the same.
    FILE* file =
        size == 0 ? std::fopen("/dev/null", "r") : fmemopen(const_cast<void*>(data), size, "r");
    require(file != nullptr, "cannot read the input as a file");
    return file;
}

inline bool fits(const char* text, std::size_t limit) {
    return std::strlen(text) <= limit && textReadsBack(text);
}

inline void requireFits(const ContactBatch& batch) {
    for (int i = 0; i < batch.count; ++i) {
        const Contact* contact = batch.contacts[i];
        require(fits(contact->last, kTextLimit) && fits(contact->first, kTextLimit) &&
                    fits(contact->phone, kPhoneLimit),
                "a fixed field that does not fit");
        require(contact->attrsize >= 0 && contact->attrsize <= kMaxAttributes, "attributes");
        for (int a = 0; a < contact->attrsize; ++a) {
            const attribute& entry = contact->list[a];
            require(std::strlen(entry.name) <= kTagNameLimit &&
                        attributeNameReadsBack(entry.name) && fits(entry.value, kTextLimit),
                    "an attribute that does not fit");
        }
    }
}

// The contacts file of a batch, as the converter writes it.
inline std::string contactsFile(const ContactBatch& batch) {
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    require(out != nullptr, "cannot open a memory stream");
    std::fputs("<contacts>\n", out);
    for (int i = 0; i < batch.count; ++i) {
        printContact(batch.contacts[i], out);
    }
    std::fputs("</contacts>\n", out);
    std::fclose(out);
    std::string file(bytes, size);
    std::free(bytes);
    return file;
}

// A hash of the input, to pick the request that is made to fail.
inline std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ULL;
    }
    return hash;
}

// Reads `size` bytes with `read` into `batch`, after the pass that decodes
// them as `text` asks.
inline ReadResult readBytes(FormatReader read, const void* data, std::size_t size,
                            ContactBatch* batch, InputText text = InputText::kAsIs) {
    FILE* in = openBytes(data, size);
    PreparedInput prepared{};
    ReadResult result = ReadResult::kNoMemory;
    if (prepareInput(in, text, &prepared)) {
        result = read(prepared.stream, batch, nullptr);
    }
    finishInput(&prepared);
    releaseCharsets();
    std::fclose(in);
    return result;
}

// Whether `bytes` are valid UTF-8.
inline bool validUtf8(const std::string& bytes) {
    return isUtf8(bytes.data(), bytes.size());
}

// The bytes `write` makes of a batch.
inline std::string formatted(FormatWriter write, const ContactBatch& batch) {
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    require(out != nullptr && write(out, batch.contacts, batch.count, nullptr),
            "cannot write the format");
    std::fclose(out);
    std::string file(bytes, size);
    std::free(bytes);
    return file;
}

// Reads the input cleanly into `batch` and checks what every read must give:
// contacts that fit the contacts file, whose file the loader reads back
// whole. False, with nothing held, when the input gave no contacts. The
// number of heap requests of the read goes to `requests`.
inline bool readAndCheck(const char* inputName, FormatReader read, const std::uint8_t* data,
                         std::size_t size, ContactBatch* batch, long* requests,
                         InputText text = InputText::kAsIs) {
    static FILE* reports = std::fopen("/dev/null", "w");
    beginReport(inputName, (size & 1) != 0, reports);
    heapFailAt(0);
    ReadResult result = readBytes(read, data, size, batch, text);
    *requests = heapRequests();
    require(result != ReadResult::kNoMemory && result != ReadResult::kReadError, "clean read");
    if (result == ReadResult::kNoContacts) {
        releaseContactBatch(batch);
        return false;
    }
    requireFits(*batch);
    std::string file = contactsFile(*batch);
    FILE* in = openBytes(file.data(), file.size());
    ContactBatch loaded{nullptr, 0, 0};
    require(readContactBatch(in, &loaded) && loaded.count == batch->count,
            "the loader refuses the contacts file written");
    std::fclose(in);
    releaseContactBatch(&loaded);
    return true;
}

// Reads the input again with one of the clean read's `requests` failing,
// picked by the input's hash: the read must give up cleanly (the sanitizers
// watch for leaks).
inline void readWithOneFailure(FormatReader read, const std::uint8_t* data, std::size_t size,
                               long requests, InputText text = InputText::kAsIs) {
    if (requests <= 0) {
        return;
    }
    heapFailAt(static_cast<long>(hashBytes(data, size) % static_cast<std::uint64_t>(requests)) + 1);
    ContactBatch failing{nullptr, 0, 0};
    readBytes(read, data, size, &failing, text);
    heapFailAt(0);
    releaseContactBatch(&failing);
}

}  // namespace fuzzsupport
