// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the vdir format: each input becomes a folder, split before each
// "BEGIN:VCARD" into card files (what comes before the first is the folder's
// record, .contacts-sync). The folder is read into a list, and that list
// pushed back with --prune: every card must be left as it was, none added
// and none removed, since each card pulled matches the contact it gave.
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "convert/vdir.h"
#include "convert/vdir_folder.h"
#include "converter_fuzz_support.h"
#include "format/contacts_file_reader.h"

using fuzzsupport::require;

namespace {

constexpr char kCardStart[] = "BEGIN:VCARD";
constexpr int kMostCards = 64;  // files one input may make
char folder[] = "/tmp/fuzz-vdir-XXXXXX";

int removeEntry(const char* path, const struct stat* /*facts*/, int /*kind*/, FTW* /*walk*/) {
    return remove(path);
}

void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = std::string(folder) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    require(out != nullptr, "cannot write a card file");
    require(std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0,
            "cannot write a card file");
}

// Splits the input into the record and the card files.
void makeFolder(const std::uint8_t* data, std::size_t size) {
    nftw(folder, removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    require(mkdir(folder, 0700) == 0, "cannot make the folder");
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = text.find(kCardStart);
    writeFile(kRecordName, data, start == std::string::npos ? size : start);
    for (int card = 0; start != std::string::npos && card < kMostCards; ++card) {
        std::size_t next = text.find(kCardStart, start + 1);
        std::size_t end = next == std::string::npos || card + 1 == kMostCards ? size : next;
        char name[32];
        std::snprintf(name, sizeof name, "c%02d.vcf", card);
        writeFile(name, data + start, end - start);
        start = next;
    }
}

// The names and digests of the folder's card files, one line each.
std::string folderState() {
    CardFolder cards{nullptr, 0, 0};
    require(listCardFiles(folder, &cards), "the folder cannot be listed");
    std::string state;
    for (int i = 0; i < cards.count; ++i) {
        require(readCardFile(folder, &cards.cards[i]) != CardRead::kNoMemory, "no memory");
        char hex[kSha256HexSize + 1];
        sha256Hex(cards.cards[i].digest, hex);
        state += std::string(cards.cards[i].name) + " " + hex + "\n";
    }
    releaseCardFolder(&cards);
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool made = mkdtemp(folder) != nullptr;
    require(made, "cannot make a scratch folder");
    makeFolder(data, size);
    static FILE* report = std::fopen("/dev/null", "w");
    beginReport(folder, false, report);
    ContactBatch batch{nullptr, 0, 0};
    require(readVdir(folder, &batch, nullptr) == ReadResult::kRead, "the folder does not read");
    fuzzsupport::requireFits(batch);
    std::string before = folderState();
    require(writeVdir(folder, batch.contacts, batch.count, true, nullptr), "the push failed");
    require(folderState() == before, "a push of the pulled list changed the folder");
    releaseContactBatch(&batch);
    releaseVdirRecord();
    return 0;
}
