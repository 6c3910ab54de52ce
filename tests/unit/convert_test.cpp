// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's readers and writers when the heap refuses one request, and
// where a text is cut or looked at for the bytes the file cannot carry.
#include "convert/convert.h"

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/csv.h"
#include "convert/field_text_check.h"
#include "convert/input_decoding.h"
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

// The bytes writeCsvRow gives `cells`.
std::string writtenRow(const std::vector<std::string>& cells) {
    std::vector<const char*> texts;
    for (const std::string& cell : cells) {
        texts.push_back(cell.c_str());
    }
    FILE* out = tmpfile();
    EXPECT_NE(out, nullptr);
    writeCsvRow(out, texts.data(), static_cast<long>(texts.size()));
    std::string written(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(&written[0], 1, written.size(), out), written.size());
    std::fclose(out);
    return written;
}

TEST_F(ConvertTest, CsvCellsAreQuotedWhereTheyNeedItHoweverLongTheRow) {
    // Rows and cells longer than the writer gathers at once: the parts
    // before and after each gathering must join up unchanged.
    const std::string wide(5000, 'w');
    const std::string quoteAtEnd = std::string(4100, 'q') + "\"";
    struct Case {
        std::vector<std::string> cells;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a", "", "b c", ""}, "a,,b c,\r\n"},
        {{"a,b", "x;y", "t\tu", "say \"hi\""}, "\"a,b\",\"x;y\",\"t\tu\",\"say \"\"hi\"\"\"\r\n"},
        {{" lead", "trail\t", "in side", "\r", "\n"},
         "\" lead\",\"trail\t\",in side,\"\r\",\"\n\"\r\n"},
        {{"\"\""}, "\"\"\"\"\"\"\r\n"},
        {{wide, "x"}, wide + ",x\r\n"},
        {{quoteAtEnd, wide + ","}, "\"" + std::string(4100, 'q') + "\"\"\",\"" + wide + ",\"\r\n"},
        {std::vector<std::string>(1000, "abcdefghi"),
         [] {
             std::string row;
             for (int i = 0; i < 1000; ++i) {
                 row += i == 0 ? "abcdefghi" : ",abcdefghi";
             }
             return row + "\r\n";
         }()},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(writtenRow(each.cells), each.expected) << each.expected.substr(0, 60);
    }
}

TEST_F(ConvertTest, CsvColumnsHoldTheirNamesValuesWhateverTheNumberOfNames) {
    // More names than the writer keeps a contact's groups for from the
    // columns to the rows, so that the late names are looked up again; each
    // contact repeats one name, and each contact's attributes are checked
    // in the columns its names head, in order.
    constexpr int kNames = 300;
    constexpr int kPerContact = 20;
    std::string list = "<contacts>\n";
    std::vector<std::vector<std::pair<std::string, std::string>>> written;
    for (int c = 0; c * kPerContact < 2 * kNames; ++c) {
        list += "<contact><lastname>L</lastname><firstname>F</firstname><phone>1</phone>";
        written.emplace_back();
        for (int i = 0; i < kPerContact; ++i) {
            // A second pass over the names in another order, the first
            // name of each contact given twice.
            int n = c * kPerContact < kNames ? c * kPerContact + i : (c * 7 + i * 13) % kNames;
            std::string name = i == 1 ? written.back()[0].first : "n" + std::to_string(n);
            std::string value = "v" + std::to_string(c) + "_" + std::to_string(i);
            list += "<" + name + ">" + value + "</" + name + ">";
            written.back().emplace_back(name, value);
        }
        list += "</contact>\n";
    }
    list += "</contacts>\n";
    FILE* in = fmemopen(&list[0], list.size(), "r");
    ASSERT_NE(in, nullptr);
    ContactBatch batch{nullptr, 0, 0};
    ASSERT_TRUE(readContactBatch(in, &batch));
    std::fclose(in);
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(writeCsv(out, batch.contacts, batch.count, nullptr));
    releaseContactBatch(&batch);
    std::rewind(out);
    std::vector<std::vector<std::string>> rows;
    std::string cell;
    rows.emplace_back();
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        if (c == ',' || c == '\n') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            cell.push_back(static_cast<char>(c));
        }
        if (c == '\n') {
            rows.emplace_back();
        }
    }
    std::fclose(out);
    rows.pop_back();
    ASSERT_EQ(rows.size(), written.size() + 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), rows[0].size());
        std::vector<std::pair<std::string, std::string>> found;
        for (std::size_t k = 3; k < rows[r].size(); ++k) {
            if (!rows[r][k].empty()) {
                found.emplace_back(rows[0][k], rows[r][k]);
            }
        }
        std::vector<std::pair<std::string, std::string>> expected = written[r - 1];
        std::stable_sort(expected.begin(), expected.end(), [&rows](const auto& a, const auto& b) {
            return std::find(rows[0].begin(), rows[0].end(), a.first) <
                   std::find(rows[0].begin(), rows[0].end(), b.first);
        });
        EXPECT_EQ(found, expected) << "contact " << r;
    }
}

// The contacts readCsv makes of `bytes`, as "last|first|phone" each.
std::vector<std::string> readRows(const std::string& bytes) {
    FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    EXPECT_NE(in, nullptr);
    ContactBatch batch{nullptr, 0, 0};
    EXPECT_EQ(readCsv(in, &batch, nullptr), ReadResult::kRead);
    std::fclose(in);
    std::vector<std::string> rows;
    for (long i = 0; i < batch.count; ++i) {
        const Contact* contact = batch.contacts[i];
        rows.push_back(std::string(contact->last) + "|" + contact->first + "|" + contact->phone);
    }
    releaseContactBatch(&batch);
    return rows;
}

TEST_F(ConvertTest, CsvCellsSplitRightWhereTheReadBlockEnds) {
    // The reader takes its input in blocks of this size; each case puts
    // the byte named by `at` last in the first block.
    constexpr std::size_t kBlock = 1 << 16;
    struct Case {
        const char* what;
        std::string row;  // the row that straddles the blocks
        std::size_t at;   // the byte of `row` that ends the first block
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a delimiter, then a quoted cell", "x,\"y,z\",2\r\n", 1, "x|y,z|2"},
        {"a delimiter, then a quote inside a cell", "x,y\"z,2\r\n", 1, "x|y\"z|2"},
        {"plain bytes of a cell", "xyz,abc,2\r\n", 5, "xyz|abc|2"},
        {"the CR of a CRLF", "x,y,2\r\n", 5, "x|y|2"},
        {"a doubled quote's first", "x,\"a\"\"b\",2\r\n", 4, "x|a\"b|2"},
    };
    for (const Case& each : cases) {
        std::string bytes = "lastname,firstname,phone\r\n";
        std::size_t target = kBlock - 1 - each.at;  // where the row must begin
        while (target - bytes.size() > 20) {
            bytes += "a,b,1\r\n";
        }
        bytes += "a,b," + std::string(target - bytes.size() - 6, '9') + "\r\n";
        ASSERT_EQ(bytes.size(), target) << each.what;
        bytes += each.row + "c,d,3\r\n";
        std::vector<std::string> rows = readRows(bytes);
        ASSERT_GE(rows.size(), 2U) << each.what;
        EXPECT_EQ(rows[rows.size() - 2], each.expected) << each.what;
        EXPECT_EQ(rows.back(), "c|d|3") << each.what;
    }
}

TEST_F(ConvertTest, CsvCellsSplitRightWhereverTheyStandInARow) {
    // The reader looks at a row's bytes 16 at a time: each round moves the
    // delimiters, quotes and line ends one byte further, over more than one
    // such step, and the wide header gives a row more cells than one step.
    std::string wideHeader;
    for (int column = 0; column < 60; ++column) {
        wideHeader += "x" + std::to_string(column) + ",";
    }
    for (std::size_t shift = 0; shift + 1 < static_cast<std::size_t>(kTextLimit); ++shift) {
        const std::string pad(shift, 'p');
        const std::string plain = "lastname,firstname,phone\r\n" + pad + "L,y\"z,1\r\n" + pad +
                                  "L,\"a,b\",2\n" + pad + "L,,3\r\r\n" + "x," + pad + ",4\r" +
                                  "L;" + pad + ",\"G\"\"\",5\r\n";
        EXPECT_EQ(readRows(plain),
                  (std::vector<std::string>{pad + "L|y\"z|1", pad + "L|a,b|2", pad + "L||3",
                                            "x|" + pad + "|4", "L;" + pad + "|G\"|5"}))
            << shift;
        const std::string wide =
            wideHeader + "lastname,firstname,phone\r\n" + pad + std::string(60, ',') + "L,F,6\r\n";
        EXPECT_EQ(readRows(wide), std::vector<std::string>{"L|F|6"}) << shift;
    }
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

// The quick look finds a NUL or '<' at any place in a text of any length it
// takes, where its overlapping loads meet too, and no byte near them (nor
// any byte past the text: each text is a block of exactly its length).
TEST_F(ConvertTest, QuickLookFindsNulAndLessThanAnywhere) {
    const char marks[] = {'\0', '<'};
    const char neighbours[] = {'\x01', ';', '=', '\xbc', '\x80', '\xff'};
    for (std::size_t length = 0; length <= kQuickCheckMost; ++length) {
        std::vector<char> text(length, 'a');
        EXPECT_FALSE(holdsNulOrLess(text.data(), length)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (char mark : marks) {
                text[at] = mark;
                EXPECT_TRUE(holdsNulOrLess(text.data(), length)) << length << " at " << at;
            }
            for (char neighbour : neighbours) {
                text[at] = neighbour;
                EXPECT_FALSE(holdsNulOrLess(text.data(), length)) << length << " at " << at;
            }
            text[at] = 'a';
        }
    }
}

// A cell is quoted for a byte that needs it at any place, in cells short and
// long (where the look's loads meet and where they overlap), and not for the
// bytes next to those in value.
TEST_F(ConvertTest, ACsvCellIsQuotedForAQuotingByteAnywhere) {
    const char quoting[] = {',', ';', '\t', '"', '\r', '\n'};
    const char neighbours[] = {'+', ':', '!', '#', '\x0b', '\x0c', '\x8c', '\xbb'};
    auto written = [](const std::string& text) {
        char* bytes = nullptr;
        std::size_t size = 0;
        FILE* out = open_memstream(&bytes, &size);
        writeCsvCell(out, text.c_str());
        std::fclose(out);
        std::string cell(bytes, size);
        std::free(bytes);
        return cell;
    };
    for (std::size_t length = 1; length <= 70; ++length) {
        // Inner places only: a blank or tab at either end quotes the cell by itself.
        for (std::size_t at = 1; at + 1 < length; ++at) {
            std::string text(length, 'a');
            for (char byte : quoting) {
                text[at] = byte;
                EXPECT_EQ(written(text)[0], '"') << length << " at " << at;
            }
            for (char byte : neighbours) {
                text[at] = byte;
                EXPECT_EQ(written(text), text) << length << " at " << at;
            }
        }
    }
}

// The check made once for a header's names agrees with what the draft makes
// of an attribute of that name: kept, or reported and left out.
TEST_F(ConvertTest, AHeaderNamePassesOnceAsTheDraftWouldKeepIt) {
    struct Case {
        std::string name;
        bool passes;
    };
    const Case cases[] = {
        {"email", true},
        {std::string(24, 'n'), true},     // at the limit of a name
        {std::string(25, 'n'), false},    // past it
        {"", false},                      // read back as a closing tag
        {"/x", false},                    // so is this
        {"a>b", false},                   // the tag would end early
        {"phone", false},                 // a fixed field's name
        {std::string("a\0b", 3), false},  // a NUL
    };
    FILE* reports = tmpfile();
    ASSERT_NE(reports, nullptr);
    beginReport("in.csv", false, reports);
    for (const Case& each : cases) {
        EXPECT_EQ(attributeNamePasses(each.name.data(), each.name.size()), each.passes)
            << each.name;
        ContactDraft draft;
        beginDraft(&draft);
        ASSERT_TRUE(draftAttribute(&draft, each.name.data(), each.name.size(), "v", 1, 2));
        EXPECT_EQ(draft.attrcount == 1, each.passes) << each.name;
        abandonDraft(&draft);
    }
    std::fclose(reports);
}

}  // namespace

// An input handed on part-way through a file (a shell that read its first
// bytes before the converter) is read from where it was handed on, whether
// the pass leaves the reader the file itself (a vCard; a CSV of UTF-8 past
// the first 4 KiB) or not.
TEST_F(ConvertTest, AnInputHandedOnPartWayIsReadFromThere) {
    const std::string skipped = "read before\n";
    const std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n";
    const std::string csv = "name,phone\r\n" + std::string(5000, 'a') + ",555\r\n";
    const struct {
        const char* what;
        InputText text;
        const std::string& rest;
    } kRows[] = {{"vCard", InputText::kPerValue, card}, {"CSV of UTF-8", InputText::kWhole, csv}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fputs((skipped + row.rest).c_str(), file);
        std::rewind(file);
        char first[64];
        ASSERT_EQ(std::fread(first, 1, skipped.size(), file), skipped.size());
        PreparedInput prepared{};
        ASSERT_TRUE(prepareInput(file, row.text, &prepared));
        std::string read;
        for (int c = std::fgetc(prepared.stream); c != EOF; c = std::fgetc(prepared.stream)) {
            read.push_back(static_cast<char>(c));
        }
        EXPECT_EQ(read, row.rest);
        finishInput(&prepared);
        std::fclose(file);
    }
}
