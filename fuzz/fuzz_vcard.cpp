// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the vCard reader and the decoding before it: each input is the
// bytes of a vCard file, in whatever encoding (a byte-order mark, UTF-16
// without one, values in a CHARSET or in no UTF-8 at all).
//
// Every contact read must fit the contacts file (texts within their limits,
// no '<', attribute names that read back, at most 25 attributes). The
// contacts are written as a contacts file, which the loader must read back
// whole, and as vCard of the version the input's hash picks, which must be
// valid UTF-8 and read back to the same contacts file byte for byte. Last, the input is read again
// with one allocation made to fail, picked by the input's hash among the requests of the clean
// read: the read must give up cleanly (the sanitizers watch for leaks).
#include <cstdint>
#include <string>

#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "convert/vocabulary.h"
#include "converter_fuzz_support.h"
#include "format/contacts_file_reader.h"

using fuzzsupport::contactsFile;
using fuzzsupport::formatted;
using fuzzsupport::readBytes;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ContactBatch batch{nullptr, 0, 0};
    long requests = 0;
    if (!fuzzsupport::readAndCheck("fuzz.vcf", readVcards, data, size, &batch, &requests,
                                   InputText::kPerValue)) {
        return 0;
    }
    constexpr VcardVersion kVersions[] = {VcardVersion::k40, VcardVersion::k30, VcardVersion::k21};
    setVcardVersion(kVersions[fuzzsupport::hashBytes(data, size) % 3]);
    std::string file = contactsFile(batch);
    std::string cards = formatted(writeVcards, batch);
    require(fuzzsupport::validUtf8(cards), "the cards written are not UTF-8");
    ContactBatch again{nullptr, 0, 0};
    require(readBytes(readVcards, cards.data(), cards.size(), &again, InputText::kPerValue) ==
                ReadResult::kRead,
            "the cards written do not read");
    require(contactsFile(again) == file, "contacts -> vCard -> contacts differs");
    releaseContactBatch(&again);
    releaseContactBatch(&batch);
    fuzzsupport::readWithOneFailure(readVcards, data, size, requests, InputText::kPerValue);
    return 0;
}
