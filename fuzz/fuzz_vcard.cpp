// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the vCard reader: each input is the bytes of a vCard file.
//
// Every contact read must fit the contacts file (texts within their limits,
// no '<', attribute names that read back, at most 25 attributes). The
// contacts are written as a contacts file, which the loader must read back
// whole, and as vCard, which must read back to the same contacts file byte
// for byte. Last, the input is read again with one allocation made to fail,
// picked by the input's hash among the requests of the clean read: the read
// must give up cleanly (the sanitizers watch for leaks).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contacts_file_reader.h"
#include "contacts_file_writer.h"
#include "convert.h"
#include "converter_fuzz_support.h"
#include "heap.h"
#include "vcard_reader.h"
#include "vcard_writer.h"

namespace {

using fuzzsupport::contactsFile;
using fuzzsupport::hashBytes;
using fuzzsupport::openBytes;
using fuzzsupport::require;
using fuzzsupport::requireFits;

std::string vcardFile(const ContactBatch& batch) {
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    require(out != nullptr && writeVcards(out, batch.contacts, batch.count),
            "cannot write the cards");
    std::fclose(out);
    std::string file(bytes, size);
    std::free(bytes);
    return file;
}

ReadResult readCards(const void* data, std::size_t size, ContactBatch* batch) {
    FILE* in = openBytes(data, size);
    ReadResult result = readVcards(in, batch);
    std::fclose(in);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FILE* reports = std::fopen("/dev/null", "w");
    beginReport("fuzz.vcf", (size & 1) != 0, reports);
    heapFailAt(0);
    ContactBatch batch{nullptr, 0, 0};
    ReadResult result = readCards(data, size, &batch);
    long requests = heapRequests();
    require(result != ReadResult::kNoMemory && result != ReadResult::kReadError, "clean read");
    if (result == ReadResult::kNoContacts) {
        releaseContactBatch(&batch);
        return 0;
    }
    requireFits(batch);

    std::string file = contactsFile(batch);
    FILE* in = openBytes(file.data(), file.size());
    ContactBatch loaded{nullptr, 0, 0};
    require(readContactBatch(in, &loaded) && loaded.count == batch.count,
            "the loader refuses the contacts file written");
    std::fclose(in);
    releaseContactBatch(&loaded);

    std::string cards = vcardFile(batch);
    ContactBatch again{nullptr, 0, 0};
    require(readCards(cards.data(), cards.size(), &again) == ReadResult::kRead,
            "the cards written do not read");
    require(contactsFile(again) == file, "contacts -> vCard -> contacts differs");
    releaseContactBatch(&again);
    releaseContactBatch(&batch);

    if (requests > 0) {
        heapFailAt(static_cast<long>(hashBytes(data, size) % static_cast<std::uint64_t>(requests)) +
                   1);
        ContactBatch failing{nullptr, 0, 0};
        readCards(data, size, &failing);
        heapFailAt(0);
        releaseContactBatch(&failing);
    }
    return 0;
}
