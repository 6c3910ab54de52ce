// SPDX-License-Identifier: GPL-3.0-or-later
// The vdir format's parts that a folder cannot show: SHA-256 at its block
// boundaries, the record's lines, and a push and a pull with each heap
// request failing in turn.
#include "convert/vdir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/sha256.h"
#include "convert/vdir_folder.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/message_sink.h"
#include "test_support.h"

namespace {

using VdirTest = ProgramStateTest;

std::string hexOf(const std::string& bytes) {
    char hex[kSha256HexSize + 1];
    sha256Hex(sha256Of(bytes.data(), bytes.size()), hex);
    return hex;
}

TEST(Sha256, GivesTheStandardsDigestsAtEveryPaddingBoundary) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 bytes fit the length in their block, 56 need a second; 64 and
        // 119/120 the same one block on.
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {std::string(120, 'x'), "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(hexOf(each.message), each.digest) << each.message.size() << " bytes";
    }
}

TEST_F(VdirTest, RecordTakesOnlyWellFormedLines) {
    std::string good = hexOf("card");
    std::string text = good + "  a.vcf\n" +                  // taken
                       good + " b.vcf\n" +                   // one blank
                       good.substr(1) + "  c.vcf\n" +        // a digit short
                       std::string(64, 'A') + "  d.vcf\n" +  // upper-case digits
                       good + "  e.txt\n" +                  // no card's name
                       good + "  sub/f.vcf\n" +              // not in the folder
                       good + "  \n" + "\n" + "garbage\n" +  // no name, empty, other
                       good + "  last.vcf";                  // no final line break
    ByteBuffer bytes{nullptr, 0, 0};
    ASSERT_TRUE(appendBytes(&bytes, text.data(), text.size()));
    CardRecord record{ByteBuffer{nullptr, 0, 0}, nullptr, 0};
    ASSERT_TRUE(parseCardRecord(&bytes, &record));
    ASSERT_EQ(record.count, 2);
    Sha256 digest = sha256Of("card", 4);
    EXPECT_TRUE(recordHolds(record, "a.vcf", digest));
    EXPECT_TRUE(recordHolds(record, "last.vcf", digest));
    EXPECT_FALSE(recordHolds(record, "a.vcf", sha256Of("other", 5)));
    for (const char* name : {"b.vcf", "c.vcf", "d.vcf", "e.txt", "sub/f.vcf", "zz.vcf"}) {
        EXPECT_FALSE(recordHolds(record, name, digest)) << name;
    }
    releaseCardRecord(&record);
}

const char kList[] =
    "<contacts>\n\t<contact>\n\t\t<lastname>Lee</lastname>\n\t\t<firstname>Ann</firstname>\n"
    "\t\t<phone>1</phone>\n\t\t<uid>ann-1</uid>\n\t</contact>\n\t<contact>\n"
    "\t\t<lastname>Abe</lastname>\n\t\t<firstname>Bo</firstname>\n\t\t<phone>2</phone>\n"
    "\t\t<email>bo@example.org</email>\n\t</contact>\n\t<contact>\n"
    "\t\t<lastname>Kept</lastname>\n\t\t<firstname>Cy</firstname>\n\t\t<phone>3</phone>\n"
    "\t</contact>\n</contacts>\n";
const char kKeptCard[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:11111111-2222-4333-8444-555555555555\r\n"
    "N:Kept;Cy;;;\r\nTEL:3\r\nPHOTO;ENCODING=b:AAAA\r\nEND:VCARD\r\n";
const char kStrayCard[] = "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Stray;Di;;;\r\nEND:VCARD\r\n";

// A scratch folder with two cards already in it.
struct Scratch {
    char folder[32] = "/tmp/vdir-test-XXXXXX";
    Scratch() {
        EXPECT_NE(mkdtemp(folder), nullptr);
        put("kept.vcf", kKeptCard);
        put("stray.vcf", kStrayCard);
    }
    ~Scratch() {
        std::string command = std::string("rm -rf ") + folder;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void put(const char* name, const char* bytes) const {
        FILE* out = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs(bytes, out);
        std::fclose(out);
    }
};

// Every card file of the folder ends as a card ends: none is written half.
bool cardsAreWhole(const char* folder) {
    CardFolder cards{nullptr, 0, 0};
    bool whole = listCardFiles(folder, &cards);
    for (int i = 0; whole && i < cards.count; ++i) {
        whole = readCardFile(folder, &cards.cards[i]) == CardRead::kOneCard;
    }
    releaseCardFolder(&cards);
    return whole;
}

// The names that the report's messages begin with ("contacts-convert: NAME: ").
std::vector<std::string> messageNames(FILE* report) {
    std::vector<std::string> names;
    std::rewind(report);
    char line[512];
    constexpr char kStart[] = "contacts-convert: ";
    while (std::fgets(line, sizeof line, report) != nullptr) {
        if (std::strncmp(line, kStart, sizeof kStart - 1) == 0) {
            const char* name = line + sizeof kStart - 1;
            const char* end = std::strstr(name, ": ");
            names.emplace_back(name, end != nullptr ? end : name + std::strlen(name));
        }
    }
    return names;
}

TEST_F(VdirTest, PushGivesUpCleanlyAtEachFailedRequest) {
    FILE* in = fmemopen(const_cast<char*>(kList), sizeof kList - 1, "r");
    ContactBatch batch{nullptr, 0, 0};
    ASSERT_TRUE(readContactBatch(in, &batch));
    std::fclose(in);
    long n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 100000) << "the push never ends without a failure";
        Scratch scratch;
        FILE* report = tmpfile();
        beginReport("list.xml", false, report);
        setFormatMessageSink(reportMessage);  // as the converter sends them
        heapFailAt(n);
        bool written = writeVdir(scratch.folder, batch.contacts, batch.count, false, nullptr);
        bool failed = heapRequests() >= n;
        heapFailAt(0);
        setFormatMessageSink(nullptr);
        EXPECT_EQ(written, !failed) << "request " << n;
        EXPECT_TRUE(cardsAreWhole(scratch.folder)) << "request " << n;
        // Reading the folder's cards names each card in its messages; a
        // message after them names the input again, or the folder.
        for (const std::string& name : messageNames(report)) {
            EXPECT_TRUE(name == "list.xml" || name.rfind(scratch.folder, 0) == 0)
                << "request " << n << ": " << name;
        }
        std::fclose(report);
        if (!failed) {
            break;
        }
    }
    EXPECT_GT(n, 20) << "the push made suspiciously few requests";
    releaseContactBatch(&batch);
}

TEST_F(VdirTest, PullGivesUpCleanlyAtEachFailedRequest) {
    Scratch scratch;
    FILE* report = tmpfile();
    long n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 100000) << "the pull never ends without a failure";
        beginReport(scratch.folder, false, report);
        ContactBatch batch{nullptr, 0, 0};
        heapFailAt(n);
        bool read = false;
        printedBy([&] { read = readVdir(scratch.folder, &batch, nullptr) == ReadResult::kRead; });
        bool failed = heapRequests() >= n;
        heapFailAt(0);
        EXPECT_EQ(read, !failed) << "request " << n;
        int count = batch.count;
        releaseContactBatch(&batch);
        releaseVdirRecord();
        if (!failed) {
            EXPECT_EQ(count, 2);
            break;
        }
    }
    std::fclose(report);
}

}  // namespace
