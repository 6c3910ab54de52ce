// SPDX-License-Identifier: GPL-3.0-or-later
// A contacts file reads the same whatever its stream's buffer holds at a
// time: the reader scans the bytes in the buffer and asks the stream for more
// when they run out, so every name, text and limit must come out the same
// when the buffer ends inside it, and the read must take exactly the bytes it
// takes from one whole buffer (what is left unread is compared).
#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using ReaderBufferTest = ProgramStateTest;

// A file handed to stdio in reads of at most `piece` bytes, as a pipe or a
// slow source hands them: each refill of the stream's buffer gets one piece.
struct PiecedSource {
    std::string bytes;
    std::size_t at;
    std::size_t piece;
};

ssize_t readPiece(void* cookie, char* buffer, std::size_t size) {
    auto* source = static_cast<PiecedSource*>(cookie);
    std::size_t count = std::min({size, source->piece, source->bytes.size() - source->at});
    std::memcpy(buffer, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<ssize_t>(count);
}

FILE* openPieced(PiecedSource* source) {
    cookie_io_functions_t functions{readPiece, nullptr, nullptr, nullptr};
    return fopencookie(source, "r", functions);
}

// What is left unread in `file`.
std::string restOf(FILE* file) {
    std::string rest;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        rest += static_cast<char>(c);
    }
    return rest;
}

// The contacts of a batch, one line each: "last|first|phone name=value ...".
std::string describe(const ContactBatch& batch) {
    std::string text;
    for (int i = 0; i < batch.count; ++i) {
        const Contact* contact = batch.contacts[i];
        text += std::string(i == 0 ? "" : "\n") + contact->last + "|" + contact->first + "|" +
                contact->phone;
        for (int a = 0; a < contact->attrsize; ++a) {
            text += std::string(" ") + contact->list[a].name + "=" + contact->list[a].value;
        }
    }
    return text;
}

// What one read of a file gave.
struct ReadOutcome {
    std::string printed;   // the messages
    std::string contacts;  // the batch, described
    std::string rest;      // the bytes left unread
};

ReadOutcome readWhole(FILE* file) {
    ReadOutcome outcome;
    ContactBatch batch{nullptr, 0, 0};
    StdoutCapture output;
    readContactBatch(file, &batch);
    outcome.printed = output.take();
    outcome.contacts = describe(batch);
    releaseContactBatch(&batch);
    outcome.rest = restOf(file);
    return outcome;
}

const char kFirstContact[] =
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Adams</lastname>\n"
    "\t</contact>\n";

// A fault inside the file: every row after its first contact, which stays.
std::string afterFirst(const char* rest) {
    return kFirstContact + std::string(rest);
}

struct BufferCase {
    const char* what;
    std::string file;
    const char* printed;   // the messages
    const char* contacts;  // the contacts read, described
    const char* rest;      // what the read leaves unread
};

const char kEnd[] = "Parsing Error. Unexpected end of file.\n";
const char kNameLimit[] = "Parsing Error. Tag name limit 24 characters\n";
const char kNonMatching[] = "Error. Non-matching tags found.\n";
const char kRootMessage[] = "Invalid formatting. Root element must be \"contacts\"\n";

const BufferCase kCases[] = {
    {"every text and name at its limit",
     afterFirst("\t<contact>\n"
                "\t\t<lastname>abcdefghijklmnopqrstuvwxy</lastname>\n"
                "\t\t<firstname> B b </firstname>\n"
                "\t\t<phone>1234567890123456789</phone>\n"
                "\t\t<abcdefghijklmnopqrstuvwx>value</abcdefghijklmnopqrstuvwx>\n"
                "\t\t<empty></empty>\n"
                "\t</contact>\n"
                "</contacts>\ntrailing"),
     "",
     "Adams||\nabcdefghijklmnopqrstuvwxy| B b |1234567890123456789 "
     "abcdefghijklmnopqrstuvwx=value empty=",
     "\ntrailing"},
    // A text over its limit takes the byte over it, and no more.
    {"a text over its limit",
     afterFirst("\t<contact>\n\t\t<lastname>abcdefghijklmnopqrstuvwxyz0</lastname>\n"),
     "Error. Character limit 25.\n", "Adams||", "0</lastname>\n"},
    {"a phone over its limit",
     afterFirst("\t<contact>\n\t\t<phone>12345678901234567890X</phone>\n"),
     "Error. Character limit 19.\n", "Adams||", "X</phone>\n"},
    // A name over its limit takes its first 25 bytes.
    {"an opening name over its limit",
     afterFirst("\t<contact>\n\t\t<abcdefghijklmnopqrstuvwxyz>v</abcdefghijklmnopqrstuvwxyz>\n"),
     kNameLimit, "Adams||", "z>v</abcdefghijklmnopqrstuvwxyz>\n"},
    {"a closing name over its limit",
     afterFirst("\t<contact>\n\t\t<lastname>L</abcdefghijklmnopqrstuvwxyz>\n"), kNameLimit,
     "Adams||", "z>\n"},
    {"a name between contacts over its limit", afterFirst("\t<abcdefghijklmnopqrstuvwxyz>\n"),
     kNameLimit, "Adams||", "z>\n"},
    {"a closing tag of another element", afterFirst("\t<contact>\n\t\t<lastname>x</firstname>\n"),
     kNonMatching, "Adams||", "\n"},
    // An opening name's first byte is taken even when it is a '>', which no
    // closing tag's name can hold.
    {"a name that begins with '>'",
     afterFirst("\t<contact>\n\t\t<>x>v</>x>\n\t</contact>\n</contacts>\n"), kNonMatching,
     "Adams||", "x>\n\t</contact>\n</contacts>\n"},
    {"a closing tag between contacts", afterFirst("\t</contact>\nabc"),
     "Parsing Error. Unexpected tag.\n", "Adams||", "\nabc"},
    {"the end inside a text", afterFirst("\t<contact>\n\t\t<lastname>Bro"), kEnd, "Adams||", ""},
    {"the end inside a name", afterFirst("\t<contact>\n\t\t<lastn"), kEnd, "Adams||", ""},
    {"the end after a '<'", afterFirst("\t<contact>\n\t\t<"), kEnd, "Adams||", ""},
    // The root's check takes 8 bytes, or fewer up to a newline.
    {"a root of another name", "x<contact>\n\t<contact>\n", kRootMessage, "", "\n\t<contact>\n"},
    {"a newline inside the root's name", "<con\ntacts>\n", kRootMessage, "", "tacts>\n"},
};

// Reads `file` whole and closes it; what it gave must be the row's.
void expectRowOf(FILE* file, const BufferCase& row) {
    ASSERT_NE(file, nullptr);
    ReadOutcome outcome = readWhole(file);
    std::fclose(file);
    EXPECT_EQ(outcome.printed, row.printed);
    EXPECT_EQ(outcome.contacts, row.contacts);
    EXPECT_EQ(outcome.rest, row.rest);
}

TEST_F(ReaderBufferTest, AFileReadsTheSameWhereverItsBufferEnds) {
    for (const BufferCase& row : kCases) {
        SCOPED_TRACE(row.what);
        // One whole buffer, then reads of every size up to past the longest
        // name or text, which puts a buffer's end at every place in them.
        std::vector<std::size_t> pieces{row.file.size()};
        for (std::size_t piece = 1; piece <= 40; ++piece) {
            pieces.push_back(piece);
        }
        for (std::size_t piece : pieces) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
            PiecedSource source{row.file, 0, piece};
            expectRowOf(openPieced(&source), row);
        }
        // An unbuffered stream holds one byte at a time.
        SCOPED_TRACE("unbuffered");
        FILE* file = fmemopen(const_cast<char*>(row.file.data()), row.file.size(), "r");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(setvbuf(file, nullptr, _IONBF, 0), 0);
        expectRowOf(file, row);
    }
}

// freadstring leaves the '<' that ends its text to be read again, and over
// its limit takes the byte over it, wherever the buffer ends.
TEST_F(ReaderBufferTest, AnElementTextTakesTheSameBytesWhereverItsBufferEnds) {
    struct TextCase {
        const char* bytes;
        int length;        // freadstring's length
        const char* text;  // what it gives, or null
        const char* rest;  // what it leaves unread
    };
    const TextCase kTexts[] = {
        {"abc<def", 26, "abc", "<def"},
        {"<x", 26, "", "<x"},
        {"abcdefghijklmnopqrstuvwxy<z", 26, "abcdefghijklmnopqrstuvwxy", "<z"},
        {"abcdefghijklmnopqrstuvwxyz0<", 26, nullptr, "0<"},
        {"1234567890123456789<", 20, "1234567890123456789", "<"},
        {"12345678901234567890X<", 20, nullptr, "X<"},
    };
    for (const TextCase& row : kTexts) {
        for (std::size_t piece = 1; piece <= 30; ++piece) {
            SCOPED_TRACE(std::string(row.bytes) + " in pieces of " + std::to_string(piece));
            PiecedSource source{row.bytes, 0, piece};
            FILE* file = openPieced(&source);
            ASSERT_NE(file, nullptr);
            StdoutCapture output;
            char* text = freadstring(row.length, file);
            std::string printed = output.take();
            if (row.text == nullptr) {
                EXPECT_EQ(text, nullptr);
                EXPECT_EQ(printed,
                          "Error. Character limit " + std::to_string(row.length - 1) + ".\n");
            } else {
                ASSERT_NE(text, nullptr);
                EXPECT_STREQ(text, row.text);
                EXPECT_EQ(printed, "");
            }
            heapRelease(text);
            EXPECT_EQ(restOf(file), row.rest);
            std::fclose(file);
        }
    }
}

}  // namespace
