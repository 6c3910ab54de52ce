// SPDX-License-Identifier: GPL-3.0-or-later
// readstring: the checked console line. One table of inputs with what comes
// back, what is printed and what is left unread; then the heap and read
// failures that only a test can bring about.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "format/heap.h"
#include "format/records.h"
#include "test_support.h"

namespace {

using ReadstringTest = ProgramStateTest;

const std::string kTooLong = "Too many characters entered.  Please re-enter: ";
const std::string kInvalid = "Invalid characters.  Please re-enter: ";

struct LineCase {
    std::string name;
    std::string input;  // the whole of standard input
    int length;         // readstring's buffer size
    int numbers;        // 0 refuses digits
    std::optional<std::string>
        result;           // the text's bytes up to its block's last byte; none for null
    std::string printed;  // everything readstring prints
    std::string unread;   // what is left on standard input afterwards
};

std::string repeat(char c, std::size_t count) {
    return std::string(count, c);
}

std::vector<LineCase> lineCases() {
    std::vector<LineCase> cases = {
        // Length limits: `length` - 2 characters pass, one more draws the
        // length message, the rest of that line (its newline) is dropped and
        // the next line is read.
        {"24 of 26", repeat('a', 24) + "\nnext\n", kNameLineSize, 0, repeat('a', 24), "", "next\n"},
        {"25 of 26", repeat('a', 25) + "\nok\nnext\n", kNameLineSize, 0, "ok", kTooLong, "next\n"},
        {"19 of 21", repeat('7', 19) + "\n", kPhoneLineSize, 1, repeat('7', 19), "", ""},
        {"20 of 21", repeat('7', 20) + "\n12\n", kPhoneLineSize, 1, "12", kTooLong, ""},
        {"far too long, dropped to its end", repeat('a', 60) + "\nok\n", kNameLineSize, 0, "ok",
         kTooLong, ""},

        // Digits.
        {"digit refused with numbers 0", "Smith2\nSmith\n", kNameLineSize, 0, "Smith", kInvalid,
         ""},
        {"digits accepted with numbers 1", "0123456789\n", kNameLineSize, 1, "0123456789", "", ""},
        {"phone with blanks and letters", "555 12a\n", kPhoneLineSize, 1, "555 12a", "", ""},

        // What else passes: blanks kept where typed, the twelve accepted
        // marks ('>' among them), tabs and other control bytes, a NUL (which
        // ends the C text but not the line).
        {"blanks kept", "  a b  \n", kNameLineSize, 0, "  a b  ", "", ""},
        {"accepted punctuation", " \"',./:;>?\\|\n", kNameLineSize, 0, " \"',./:;>?\\|", "", ""},
        {"tab, CR and control bytes", "a\tb\x01\x1f\x7f\r\n", kNameLineSize, 0,
         "a\tb\x01\x1f\x7f\r", "", ""},
        {"NUL inside the line", std::string("ab\0cd\nnext\n", 11), kNameLineSize, 0,
         std::string("ab\0cd", 5), "", "next\n"},

        // A refused character early in an overlong line: only the first 25
        // characters are taken, so the last 15 of the 40 are the next attempt.
        {"40 characters, '!' third", "ab!" + repeat('c', 22) + repeat('d', 15) + "\n",
         kNameLineSize, 0, repeat('d', 15), kInvalid, ""},
        // A refused character beyond the first 25: the length message wins and
        // the whole rest of the line goes.
        {"30 characters, '!' 28th", repeat('e', 27) + "!" + repeat('e', 2) + "\nok\n",
         kNameLineSize, 0, "ok", kTooLong, ""},
        {"each fault gets its message, then a good line", "a!\n" + repeat('a', 30) + "\nb1\nfine\n",
         kNameLineSize, 0, "fine", kInvalid + kTooLong + kInvalid, ""},

        // Line ends and the end of input.
        {"empty line", "\nnext\n", kNameLineSize, 0, "", "", "next\n"},
        {"last line without newline", "Smith", kNameLineSize, 0, "Smith", "", ""},
        {"last line of 24 without newline", repeat('a', 24), kNameLineSize, 0, repeat('a', 24), "",
         ""},
        {"end of input", "", kNameLineSize, 0, std::nullopt, "", ""},
        {"end of input after a refused line", "Sm!th\n", kNameLineSize, 0, std::nullopt, kInvalid,
         ""},
        {"end of input after a refused last line", "Sm!th", kNameLineSize, 0, std::nullopt,
         kInvalid, ""},
        {"end of input within an overlong line", repeat('a', 25), kNameLineSize, 0, std::nullopt,
         kTooLong, ""},
        {"end of input while dropping an overlong line", repeat('a', 40), kNameLineSize, 0,
         std::nullopt, kTooLong, ""},
    };

    // Every one of the 21 always-refused characters, at the start, inside and
    // at the end of a line, with the buffer sizes and digit settings that the
    // prompts use; the line after it is read at once.
    struct Prompt {
        const char* name;
        int length;
        int numbers;
    };
    const Prompt prompts[] = {
        {"name", kNameLineSize, 0}, {"phone", kPhoneLineSize, 1}, {"value", kNameLineSize, 1}};
    for (const Prompt& prompt : prompts) {
        int place = 0;
        for (char refused : std::string("!#$%&()*+-<=@[]^_`{}~")) {
            std::string line = "ab";
            line.insert(static_cast<std::size_t>(place), 1, refused);
            place = (place + 1) % 3;
            cases.push_back({std::string(prompt.name) + " refuses " + line, line + "\nok\n",
                             prompt.length, prompt.numbers, "ok", kInvalid, ""});
        }
    }

    // Bytes 0x80 to 0xFF are accepted unchanged, in lines of 24.
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high.push_back(static_cast<char>(byte));
    }
    for (std::size_t start = 0; start < high.size(); start += 24) {
        std::string line = high.substr(start, 24);
        cases.push_back({"high bytes from " + std::to_string(0x80 + start), line + "\n",
                         kNameLineSize, 0, line, "", ""});
    }
    return cases;
}

TEST_F(ReadstringTest, LineCases) {
    for (const LineCase& line : lineCases()) {
        SCOPED_TRACE(line.name);
        feedStdin(line.input);
        heapFailAt(0);
        char* text = nullptr;
        std::string printed = printedBy([&] { text = readstring(line.length, line.numbers); });
        EXPECT_EQ(printed, line.printed);
        if (line.result) {
            const std::string& expected = *line.result;
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text, expected.size()), expected);
            EXPECT_EQ(text[expected.size()], '\0');
            // Shrunk to the text and its NUL.
            if (heapFiguresKnown()) {
                EXPECT_EQ(blockSize(text), expected.size() + 1);
            }
            EXPECT_EQ(heapRequests(), 2) << "the buffer and its final shrink";
        } else {
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(restOfStdin(), line.unread);
        heapRelease(text);
    }
}

TEST_F(ReadstringTest, BufferThatCannotBeHadGivesNullAndReadsNothing) {
    feedStdin("Smith\n");
    heapFailAt(1);
    char* text = nullptr;
    std::string printed = printedBy([&] { text = readstring(kNameLineSize, kDigitsRefused); });
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(printed, "Error Allocating memory\n");
    EXPECT_EQ(restOfStdin(), "Smith\n");
}

TEST_F(ReadstringTest, FailedFinalShrinkGivesTheUnshrunkBufferWithTheText) {
    feedStdin("Smith\nnext\n");
    heapFailAt(2);
    char* text = nullptr;
    std::string printed = printedBy([&] { text = readstring(kNameLineSize, kDigitsRefused); });
    EXPECT_EQ(printed, "Error Allocating memory\n");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Smith");
    if (heapFiguresKnown()) {
        EXPECT_EQ(blockSize(text), static_cast<std::size_t>(kNameLineSize));
    }
    EXPECT_EQ(restOfStdin(), "next\n");
    heapRelease(text);
}

TEST_F(ReadstringTest, ReadErrorPrintsFgetsErrorOnceAndGivesNull) {
    feedFailingStdin();
    char* text = nullptr;
    std::string printed = printedBy([&] { text = readstring(kNameLineSize, kDigitsRefused); });
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(printed, "fgets error\n");
}

}  // namespace
