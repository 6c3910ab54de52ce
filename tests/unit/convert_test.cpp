// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's readers and writers when the heap refuses one request, and
// where a text is cut.
#include "convert/convert.h"

#include <stdio.h>

#include <cstring>
#include <string>

#include "convert/csv.h"
#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/message_sink.h"
#include "test_support.h"

namespace {

using ConvertTest = ProgramStateTest;

// A card of each version with the constructs that allocate: folding, a
// quoted-printable value in another character set, a structured value,
// groups, a card left open.
const char kCards[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Fran=E7ois;Ren=E9\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nTEL;PREF:1\r\nTEL;HOME:2\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nORG:A;B\r\nitem1.X-ABLabel:x\r\n"
    "PHOTO;ENCODING=b:AAAA\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Lee;Ann;;;\r\nADR:;;1 Main\r\n St;;;;\r\n"
    "X-CONTACTS;NAME=\"a^'b\":v\r\nNOTE:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";

const char kRows[] =
    "\xef\xbb\xbf"
    "Last Name,First Name,Mobile,Phone,E-mail\r\n"
    "Lee,Ann,,1,\"a,b\"\r\n\"Abe\r\n\",Bo,2,3,x,extra\r\n";

// A contact of every attribute kind the writers treat apart.
const char kList[] =
    "<contacts>\n\t<contact>\n\t\t<lastname>Lee</lastname>\n\t\t<firstname>Ann</firstname>\n"
    "\t\t<phone></phone>\n\t\t<tel work>1</tel work>\n\t\t<address>a;b</address>\n"
    "\t\t<x>1</x>\n\t\t<x>2</x>\n\t</contact>\n\t<contact>\n\t\t<lastname>Abe</lastname>\n"
    "\t\t<firstname></firstname>\n\t\t<phone>5</phone>\n\t\t<y>\xc3\xa9</y>\n\t</contact>\n"
    "</contacts>\n";

// The messages a read that runs out of memory may end with, after the
// program's name and the input's.
bool endsWithAllocationMessage(const std::string& line, const std::string& input) {
    const std::string start = "contacts-convert: " + input + ": ";
    return line == start + "Error allocating memory\n" ||
           line == start + "Error allocating memory.\n" ||
           line == start + "Error Allocating memory\n";
}

// Reads `bytes` with the n-th request failing, its messages sent as the
// program sends them; the contacts read, and what was reported.
ReadResult readWithFailure(FormatReader reader, const char* input, bool cut, const char* bytes,
                           long n, int* count, std::string* reported) {
    FILE* in = fmemopen(const_cast<char*>(bytes), std::strlen(bytes), "r");
    EXPECT_NE(in, nullptr);
    FILE* reports = tmpfile();
    EXPECT_NE(reports, nullptr);
    beginReport(input, cut, reports);
    setFormatMessageSink(reportMessage);
    ContactBatch batch{nullptr, 0, 0};
    heapFailAt(n);
    ReadResult result = reader(in, &batch, nullptr);
    heapFailAt(0);
    setFormatMessageSink(nullptr);
    *count = batch.count;
    releaseContactBatch(&batch);
    std::fclose(in);
    std::rewind(reports);
    reported->clear();
    for (int c = std::fgetc(reports); c != EOF; c = std::fgetc(reports)) {
        reported->push_back(static_cast<char>(c));
    }
    std::fclose(reports);
    return result;
}

// Fails every request of a read in turn: each ends as "no memory" without a
// leak (the sanitizer build checks), after the one message of the failure,
// which names the program and the input, until the read that meets no failure.
void failEachRequest(FormatReader reader, const char* input, bool cut, const char* bytes,
                     int contacts) {
    int count = 0;
    std::string reported;
    long n = 1;
    for (;
         readWithFailure(reader, input, cut, bytes, n, &count, &reported) == ReadResult::kNoMemory;
         ++n) {
        ASSERT_LT(n, 100000) << "the read never ends without a failure";
        // Report lines about fields may come first; the failure's is last.
        std::size_t last = reported.rfind('\n', reported.size() - 2);
        std::string line = last == std::string::npos ? reported : reported.substr(last + 1);
        EXPECT_TRUE(endsWithAllocationMessage(line, input)) << "request " << n << ": " << reported;
    }
    EXPECT_EQ(readWithFailure(reader, input, cut, bytes, n, &count, &reported), ReadResult::kRead)
        << "request " << n;
    EXPECT_EQ(count, contacts);
    EXPECT_GT(n, 10) << "the read made suspiciously few requests";
}

TEST_F(ConvertTest, VcardReaderGivesUpCleanlyAtEachFailedRequest) {
    failEachRequest(readVcards, "in.vcf", false, kCards, 3);
}

TEST_F(ConvertTest, CsvReaderGivesUpCleanlyAtEachFailedRequest) {
    failEachRequest(readCsv, "in.csv", true, kRows, 2);
}

// Writes the list with the n-th request failing; whether the writer said so.
void writeEachFailure(FormatWriter writer, bool allocates) {
    FILE* in = fmemopen(const_cast<char*>(kList), sizeof kList - 1, "r");
    ASSERT_NE(in, nullptr);
    ContactBatch batch{nullptr, 0, 0};
    ASSERT_TRUE(readContactBatch(in, &batch));
    std::fclose(in);
    FILE* out = tmpfile();
    bool anyFailed = false;
    for (long n = 1; n < 50; ++n) {
        heapFailAt(n);
        bool written = writer(out, batch.contacts, batch.count, nullptr);
        bool failed = heapRequests() >= n;
        heapFailAt(0);
        EXPECT_EQ(written, !failed) << "request " << n;
        anyFailed = anyFailed || failed;
    }
    EXPECT_EQ(allocates, anyFailed);
    std::fclose(out);
    releaseContactBatch(&batch);
}

TEST_F(ConvertTest, CsvWriterSaysWhenItsTablesCannotBeHad) {
    writeEachFailure(writeCsv, true);
}

TEST_F(ConvertTest, GoogleAndOutlookWritersSayWhenTheirRowsCannotBeHad) {
    writeEachFailure(writeGoogleCsv, true);
    writeEachFailure(writeOutlookCsv, true);
}

TEST_F(ConvertTest, VcardWriterNeedsNoMemory) {
    writeEachFailure(writeVcards, false);
}

TEST_F(ConvertTest, CutNeverEndsInsideAUtf8Character) {
    struct Case {
        const char* text;
        std::size_t limit;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abcdef", 4, 4},         // ASCII: at the limit
        {"abc", 4, 3},            // short enough: whole
        {"ab\xc3\xa9", 3, 2},     // é would be split: before it
        {"a\xe2\x82\xac", 3, 1},  // € split after its first or second byte
        {"a\xe2\x82\xac", 2, 1},
        {"a\xe2\x82\xac"
         "b",
         4, 4},                        // € whole
        {"\xf0\x9f\x98\x80z", 3, 0},   // a four-byte character at the start
        {"ab\x80\x80\x80\x80", 4, 4},  // continuation bytes with no lead: at the limit
    };
    for (const Case& each : cases) {
        EXPECT_EQ(cutLength(each.text, std::strlen(each.text), each.limit), each.expected)
            << each.text << " at " << each.limit;
    }
}

}  // namespace
