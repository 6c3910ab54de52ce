// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the contacts file reader: each input is the bytes of a contacts file.
//
// The input is read into an empty list, which must then hold its invariants.
// The list is written out as the program saves it and read back, which must
// give the same contacts in the same order up to the first contact the file
// cannot hold: one with an attribute whose name is empty,
// read from a tag name that starts with a NUL byte, is written as "<>",
// which ends the second read. The input is read again through a stream
// buffer of a few bytes, its size picked by the input's hash, which must give
// the same list: the reader scans the bytes the buffer holds, and a buffer's
// end inside a name or a text must change nothing. Last, the input is
// read again with one allocation made to fail, picked by the input's hash
// among the requests the clean read made, and the list must still hold.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"
#include "list_check.h"

namespace {

// One contact as plain values, for comparing two lists.
struct Record {
    std::string last;
    std::string first;
    std::string phone;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool operator==(const Record& other) const {
        return last == other.last && first == other.first && phone == other.phone &&
               attributes == other.attributes;
    }
};

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_loader: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t kMostBufferBytes = 40;  // past the longest name or text

// Reads `size` bytes as a contacts file into the list, through a stream
// buffer of `bufferBytes` (1 to kMostBufferBytes), or stdio's own with 0.
void load(const std::uint8_t* data, std::size_t size, std::size_t bufferBytes = 0) {
    static char buffer[kMostBufferBytes];
    // An empty buffer is refused by some fmemopen versions; /dev/null reads the same.
    std::FILE* file = size == 0 ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    require(file != nullptr, "cannot read the input as a file");
    if (bufferBytes > 0) {
        require(setvbuf(file, buffer, _IOFBF, bufferBytes) == 0, "cannot set the stream's buffer");
    }
    readContactsFile(file);
    std::fclose(file);
}

void resetList() {
    releaseContacts();
    stack_init();
    heapFailAt(0);
}

void printText(const std::string& text) {
    std::fputc('"', stderr);
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (c >= ' ' && c < 0x7f && c != '"' && c != '\\') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fputc('"', stderr);
}

void printRecords(const char* title, const std::vector<Record>& records) {
    std::fprintf(stderr, "%s:\n", title);
    for (const Record& record : records) {
        for (const std::string* field : {&record.last, &record.first, &record.phone}) {
            std::fputc(' ', stderr);
            printText(*field);
        }
        for (const auto& [name, value] : record.attributes) {
            std::fputc(' ', stderr);
            printText(name);
            std::fputc('=', stderr);
            printText(value);
        }
        std::fputc('\n', stderr);
    }
}

bool fileCanHold(const Record& record) {
    return std::none_of(record.attributes.begin(), record.attributes.end(),
                        [](const auto& attribute) { return attribute.first.empty(); });
}

std::vector<Record> snapshot() {
    std::vector<Record> records;
    for (Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next) {
        Record record{contact->last, contact->first, contact->phone, {}};
        for (int i = 0; i < contact->attrsize; ++i) {
            record.attributes.emplace_back(contact->list[i].name, contact->list[i].value);
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The list as the save command writes it.
std::string savedList() {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    require(out != nullptr, "cannot open a memory stream");
    std::fputs("<contacts>\n", out);
    for (Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next) {
        printContact(contact, out);
    }
    std::fputs("</contacts>\n", out);
    require(std::fclose(out) == 0, "cannot write the memory stream");
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

std::uint64_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ULL;
    }
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence stdout");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    resetList();
    load(data, size);
    long requests = heapRequests();
    require(listcheck::listHolds(stderr), "the list is broken after a load");

    std::vector<Record> loaded = snapshot();
    std::string saved = savedList();
    resetList();
    load(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size());
    require(listcheck::listHolds(stderr), "the list is broken after reading a saved list");
    std::vector<Record> readBack = snapshot();
    std::vector<Record> held(loaded.begin(),
                             std::find_if_not(loaded.begin(), loaded.end(), fileCanHold));
    if (readBack != held) {
        printRecords("loaded", loaded);
        std::fprintf(stderr, "saved as:\n");
        printText(saved);
        std::fprintf(stderr, "\n");
        printRecords("read back", readBack);
        require(false, "a saved list reads back different");
    }
    resetList();

    load(data, size, 1 + hashOf(data, size) % kMostBufferBytes);
    require(listcheck::listHolds(stderr), "the list is broken after a read in small pieces");
    if (snapshot() != loaded) {
        printRecords("loaded", loaded);
        printRecords("read in small pieces", snapshot());
        require(false, "a read in small pieces gives another list");
    }
    resetList();

    if (requests > 0) {
        heapFailAt(1 +
                   static_cast<long>(hashOf(data, size) % static_cast<std::uint64_t>(requests)));
        load(data, size);
        require(listcheck::listHolds(stderr), "the list is broken after a failed allocation");
        resetList();
    }
    return 0;
}
