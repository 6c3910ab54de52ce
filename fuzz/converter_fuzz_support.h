// SPDX-License-Identifier: GPL-3.0-or-later
// What the converter's fuzz targets share: checks that abort on a broken
// property, reading bytes as a file, and the contacts file of a batch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contacts_file_reader.h"
#include "contacts_file_writer.h"
#include "convert.h"
#include "records.h"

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
            require(std::strlen(entry.name) <= kAttributeNameLimit &&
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

}  // namespace fuzzsupport
