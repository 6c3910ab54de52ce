// SPDX-License-Identifier: GPL-3.0-or-later
// readFileName: the file name of the save and the load. One table of inputs
// with the name that comes back, what is printed and what is left unread.
#include <optional>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "test_support.h"

namespace {

using FileNameTest = ProgramStateTest;

const std::string kTooLong = "Too many characters entered.  Please re-enter: ";

struct NameCase {
    std::string name;
    std::string input;                  // the whole of standard input
    int emptyLines;                     // kSkipEmptyLines (save) or kTakeEmptyLine (load)
    std::optional<std::string> result;  // the name; none when the input ends first
    std::string printed;                // everything readFileName prints
    std::string unread;                 // what is left on standard input afterwards
};

std::vector<NameCase> nameCases() {
    const std::string name29 = "abcdefghijklmnopqrstuvwxyz012";
    const std::string blanks40(40, ' ');
    std::vector<NameCase> cases;
    // The trimming and the limit are the same for the save and the load.
    for (int mode : {kSkipEmptyLines, kTakeEmptyLine}) {
        std::string of = mode == kSkipEmptyLines ? " (save)" : " (load)";
        std::vector<NameCase> both = {
            {"plain", "c.xml\nnext\n", mode, "c.xml", "", "next\n"},
            {"blanks inside kept, around trimmed", "  my  contacts.xml \t\nnext\n", mode,
             "my  contacts.xml", "", "next\n"},
            {"every white space byte trimmed", "\t\v\f\r a.xml \r\v\f\t\n", mode, "a.xml", "", ""},
            {"CR inside kept", "a\rb\n", mode, "a\rb", "", ""},
            {"refused characters of texts accepted", "my_file-2@!<>[].xml\n", mode,
             "my_file-2@!<>[].xml", "", ""},
            {"high bytes accepted", "\xe9t\xe9.xml\n", mode, "\xe9t\xe9.xml", "", ""},
            {"29 bytes", name29 + "\n", mode, name29, "", ""},
            {"30 bytes refused, then read again", name29 + "x\nshort\nnext\n", mode, "short",
             kTooLong, "next\n"},
            {"40 bytes refused, the rest dropped", name29 + "0123456789A\nshort\n", mode, "short",
             kTooLong, ""},
            {"40 blanks then a name", blanks40 + "a.xml\n", mode, "a.xml", "", ""},
            {"a name then 40 blanks", "a.xml" + blanks40 + "\n", mode, "a.xml", "", ""},
            {"blanks inside past the limit", "a" + blanks40 + "b\nshort\n", mode, "short", kTooLong,
             ""},
            {"29 bytes with blanks inside", "a" + std::string(27, ' ') + "b\n", mode,
             "a" + std::string(27, ' ') + "b", "", ""},
            {"last line without newline", "c.xml", mode, "c.xml", "", ""},
            {"end of input", "", mode, std::nullopt, "", ""},
            {"end of input after a long name", name29 + "x\n", mode, std::nullopt, kTooLong, ""},
            {"end of input within a long name", name29 + "xyz", mode, std::nullopt, kTooLong, ""},
        };
        for (NameCase& entry : both) {
            entry.name += of;
            cases.push_back(entry);
        }
    }
    // Only the save passes over empty lines and lines of white space.
    cases.push_back({"empty lines passed over (save)", "\n \t\n\r\nc.xml\nnext\n", kSkipEmptyLines,
                     "c.xml", "", "next\n"});
    cases.push_back({"only empty lines (save)", "\n\n  \n", kSkipEmptyLines, std::nullopt, "", ""});
    cases.push_back(
        {"empty line is the empty name (load)", "\nc.xml\n", kTakeEmptyLine, "", "", "c.xml\n"});
    cases.push_back({"white space line is the empty name (load)", " \t\r\nc.xml\n", kTakeEmptyLine,
                     "", "", "c.xml\n"});
    return cases;
}

TEST_F(FileNameTest, NameCases) {
    for (const NameCase& entry : nameCases()) {
        SCOPED_TRACE(entry.name);
        feedStdin(entry.input);
        char name[kFileNameSize] = "untouched";
        bool read = false;
        std::string printed = printedBy([&] { read = readFileName(name, entry.emptyLines); });
        EXPECT_EQ(printed, entry.printed);
        EXPECT_EQ(read, entry.result.has_value());
        if (entry.result) {
            EXPECT_EQ(std::string(name), *entry.result);
        }
        EXPECT_EQ(restOfStdin(), entry.unread);
    }
}

TEST_F(FileNameTest, ReadErrorPrintsFgetsErrorAndGivesNoName) {
    for (int mode : {kSkipEmptyLines, kTakeEmptyLine}) {
        feedFailingStdin();
        char name[kFileNameSize] = "untouched";
        bool read = true;
        std::string printed = printedBy([&] { read = readFileName(name, mode); });
        EXPECT_FALSE(read);
        EXPECT_EQ(printed, "fgets error\n");
    }
}

}  // namespace
