// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the command line, then the shell.
#include <cstdio>
#include <cstring>

#include "console/query.h"
#include "console/shell.h"
#include "console/terminal_input.h"
#include "version.h"

namespace {

constexpr int kStatusDone = 0;        // the help text or the version was shown
constexpr int kStatusWriteError = 1;  // they could not be written
constexpr int kStatusUsage = 2;       // an unknown option or an extra argument

// What the command line asks for.
constexpr int kRunShell = 0;
constexpr int kShowHelp = 1;
constexpr int kShowVersion = 2;
constexpr int kBadUsage = 3;

constexpr char kUsage[] =
    "Usage: contacts [FILE]\n"
    "       contacts -h | --help\n"
    "       contacts --version\n"
    "       contacts --query TEXT FILE\n"
    "\n"
    "Keeps a list of contacts in memory, each with a last name, a first name, a\n"
    "phone number and up to 25 attributes of your own, in last-name order, driven\n"
    "by one-letter commands typed at its prompt. With FILE, the contacts in FILE\n"
    "are loaded at start, as the L command loads a file.\n"
    "\n"
    "Commands (lower case works too):\n"
    "  A  add a contact               D  display the list\n"
    "  V  save the list to a file     L  load contacts from a file\n"
    "  R  remove a contact            S  search for a contact\n"
    "  Q  quit                        ?  show the command table\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of the options: FILE may then begin with '-'\n"
    "\n"
    "At a terminal, lines can be edited, Up and Down recall earlier answers and\n"
    "Tab completes file and last names; Ctrl-D at an empty line quits as Q does.\n"
    "\n"
    "The manual: man contacts\n"
    "See also: contacts-convert(1), the converter to and from vCard and CSV\n";

// The command line's one operand, or null; written by readCommandLine.
const char* fileOperand = nullptr;

// Says on standard error what is wrong with the command line, then how to use it.
int badUsage(const char* message, const char* argument) {
    std::fprintf(stderr, "contacts: %s '%s'\n", message, argument);
    std::fputs(kUsage, stderr);
    return kBadUsage;
}

// Reads the options (anywhere before "--", the first decides) and then the
// operand: "-" alone and everything after "--" are operands.
int readCommandLine(int argc, char** argv) {
    int endOfOptions = argc;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) {
            endOfOptions = i;
            break;
        }
        if (argument[0] != '-' || argument[1] == '\0') {
            continue;
        }
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            return kShowHelp;
        }
        if (std::strcmp(argument, "--version") == 0) {
            return kShowVersion;
        }
        return badUsage("unknown option", argument);
    }
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        bool isOption = i < endOfOptions && argument[0] == '-' && argument[1] != '\0';
        if (i == endOfOptions || isOption) {
            continue;
        }
        if (fileOperand != nullptr) {
            return badUsage("unexpected argument", argument);
        }
        fileOperand = argument;
    }
    return kRunShell;
}

// Writes the help text or the version line on standard output; the exit status.
int show(int what) {
    int written = what == kShowHelp ? std::fputs(kUsage, stdout)
                                    : std::printf("contacts %s\n", kContactsVersion);
    if (written < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "contacts: cannot write to standard output\n");
        return kStatusWriteError;
    }
    return kStatusDone;
}

}  // namespace

int main(int argc, char** argv) {
    // A query for a mail program: no menu, no dialogue.
    int queried = runQueryCommand(argc, argv);
    if (queried != kNoQuery) {
        return queried;
    }
    int asked = readCommandLine(argc, argv);
    if (asked == kShowHelp || asked == kShowVersion) {
        return show(asked);
    }
    if (asked == kBadUsage) {
        return kStatusUsage;
    }
    int status = runShell(fileOperand);
    releaseTerminalInput();
    return status;
}
