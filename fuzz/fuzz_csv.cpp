// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the CSV reader: each input is the bytes of a CSV file.
//
// Every contact read must fit the contacts file (texts within their limits,
// no '<', attribute names that read back, at most 25 attributes). The
// contacts are written as a contacts file, which the loader must read back
// whole, and as CSV, which must read back to as many contacts; that list,
// once more through CSV, must give the same contacts file byte for byte
// (its attributes are in the header's order by then). The same holds of the
// CSV written for Google Contacts and for Outlook: each reads back to as many
// contacts, and once more to the same contacts and values (the reader puts
// the attributes in the columns' order, so those of one name may swap). Last, the input is read
// again with one allocation made to fail, picked by the input's hash among the requests of the
// clean read: the read must give up cleanly (the sanitizers watch for leaks).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/csv.h"
#include "converter_fuzz_support.h"
#include "format/contacts_file_reader.h"

using fuzzsupport::contactsFile;
using fuzzsupport::formatted;
using fuzzsupport::readBytes;
using fuzzsupport::require;

namespace {

// The contacts of a batch with each one's attributes sorted.
std::string sortedContacts(const ContactBatch& batch) {
    std::string all;
    for (long c = 0; c < batch.count; ++c) {
        const Contact* contact = batch.contacts[c];
        std::vector<std::string> attributes;
        for (int i = 0; i < contact->attrsize; ++i) {
            attributes.push_back(std::string(contact->list[i].name) + '\0' +
                                 contact->list[i].value);
        }
        std::sort(attributes.begin(), attributes.end());
        all += std::string(contact->last) + '\0' + contact->first + '\0' + contact->phone + '\n';
        for (const std::string& each : attributes) {
            all += each + '\n';
        }
    }
    return all;
}

// Writes `batch` with `write`, which must read back to as many contacts and,
// written and read once more, to the same contacts and values.
void requireStableThrough(FormatWriter write, const ContactBatch& batch) {
    std::string rows = formatted(write, batch);
    ContactBatch again{nullptr, 0, 0};
    require(readBytes(readCsv, rows.data(), rows.size(), &again) == ReadResult::kRead &&
                again.count == batch.count,
            "the rows written for an importer do not read back");
    std::string rowsAgain = formatted(write, again);
    ContactBatch twice{nullptr, 0, 0};
    require(readBytes(readCsv, rowsAgain.data(), rowsAgain.size(), &twice) == ReadResult::kRead &&
                sortedContacts(twice) == sortedContacts(again),
            "a second round through an importer's CSV differs");
    releaseContactBatch(&twice);
    releaseContactBatch(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ContactBatch batch{nullptr, 0, 0};
    long requests = 0;
    if (!fuzzsupport::readAndCheck("fuzz.csv", readCsv, data, size, &batch, &requests)) {
        return 0;
    }
    std::string rows = formatted(writeCsv, batch);
    ContactBatch again{nullptr, 0, 0};
    require(readBytes(readCsv, rows.data(), rows.size(), &again) == ReadResult::kRead &&
                again.count == batch.count,
            "the rows written do not read back");
    std::string once = contactsFile(again);
    std::string rowsAgain = formatted(writeCsv, again);
    ContactBatch twice{nullptr, 0, 0};
    require(readBytes(readCsv, rowsAgain.data(), rowsAgain.size(), &twice) == ReadResult::kRead &&
                contactsFile(twice) == once,
            "a second round through CSV differs");
    releaseContactBatch(&twice);
    releaseContactBatch(&again);
    requireStableThrough(writeGoogleCsv, batch);
    requireStableThrough(writeOutlookCsv, batch);
    releaseContactBatch(&batch);
    fuzzsupport::readWithOneFailure(readCsv, data, size, requests);
    return 0;
}
