// SPDX-License-Identifier: GPL-3.0-or-later
// Console input: every read of standard input goes through this file, so that
// all of them share one buffer and each is preceded by a flush of the output.
#include "console/console_input.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/session_signals.h"
#include "console/terminal_input.h"
#include "format/heap.h"
#include "format/records.h"

namespace {

// Why the reads give no more input until resumeInput, kInputOpen while they
// do; written by consoleChar, stopInput and resumeInput.
int stopped = kInputOpen;

// How one attempt of readstring ended.
constexpr int kLineAccepted = 0;
constexpr int kLineRejected = 1;  // read a new line at once
constexpr int kLineTooLong = 2;   // drop the rest of the typed line first

// What a bounded console line read gives besides a character count.
constexpr int kLineEnded = -1;
constexpr int kLineFailed = -2;
constexpr int kLineCancelled = -3;

// The characters that no typed text may hold; '<' because the contacts file
// would end the text there.
constexpr char kRefusedCharacters[] = "!#$%&()*+-<=@[]^_`{}~";

// A last line that the end of input cut short still counts: the reads go
// on, and the next one meets the end again (stdio keeps it).
void keepLastLine() {
    if (stopped == kInputEnded) {
        stopped = kInputOpen;
    }
}

bool isRefused(unsigned char c) {
    return c != '\0' && std::strchr(kRefusedCharacters, c) != nullptr;
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Reads one line of standard input into `buffer`, as fgets would: at most
// `length` - 1 characters, stopping after a newline, which is stored. Gives
// the number of characters taken (NUL bytes among them are kept), or
// kLineEnded / kLineFailed when nothing could be read, kLineCancelled when a
// signal stopped the read (whatever was taken before it is dropped).
int readConsoleLine(char* buffer, int length) {
    int taken = 0;
    while (taken < length - 1) {
        int c = consoleChar();
        if (c == EOF) {
            break;
        }
        buffer[taken++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (stopped == kInputCancelled) {
        return kLineCancelled;
    }
    if (std::ferror(stdin) != 0) {
        return kLineFailed;
    }
    if (taken == 0) {
        return kLineEnded;
    }
    keepLastLine();
    return taken;
}

// Checks the `taken` characters in `buffer`. On acceptance the text ends at
// `*textLength`. A last line that lacks its newline is taken as if it had one.
int checkLine(const char* buffer, int taken, int length, int numbers, int* textLength) {
    for (int position = 0;; ++position) {
        if (position == length - 1) {
            printPromptMore("Too many characters entered.  Please re-enter: ");
            return kLineTooLong;
        }
        if (position == taken) {
            *textLength = position;
            return kLineAccepted;
        }
        auto c = static_cast<unsigned char>(buffer[position]);
        if ((numbers == 0 && isDigit(c)) || isRefused(c)) {
            printPromptMore("Invalid characters.  Please re-enter: ");
            return kLineRejected;
        }
        if (c == '\n') {
            *textLength = position;
            return kLineAccepted;
        }
    }
}

}  // namespace

int consoleChar() {
    if (stopped != kInputOpen) {
        return EOF;
    }
    std::fflush(stdout);
    // A signal that came while nothing was read stops this read before it waits.
    if (sessionSignalPending()) {
        stopped = kInputCancelled;
        return EOF;
    }
    // At a terminal the bytes come from the line just edited; otherwise stdio
    // reads them as it would through a pipe.
    bool editing = terminalEditing();
    int c = editing ? terminalByte() : std::getchar();
    if (c != EOF) {
        if (c == '\n' && !editing && keyboardInput()) {
            noteLineTyped();  // the terminal's echo of Enter ended the line
        }
        return c;
    }
    // An interrupted read is no end of input and no read error; a closed
    // window's end of input is its hang-up.
    noteTerminalHangUp();
    if (sessionSignalPending()) {
        std::clearerr(stdin);
        stopped = kInputCancelled;
        return EOF;
    }
    stopped = kInputEnded;
    return EOF;
}

int inputStopped() {
    return stopped;
}

void stopInput() {
    if (stopped == kInputOpen) {
        stopped = kInputEnded;
    }
}

void resumeInput() {
    stopped = kInputOpen;
    // At a terminal, Ctrl-D ends one read only; stdio would keep its end.
    std::clearerr(stdin);
    dropEditedLine();
}

bool skipRestOfLine() {
    for (;;) {
        int c = consoleChar();
        if (c == '\n') {
            return true;
        }
        if (c == EOF) {
            return false;
        }
    }
}

char* readstring(int length, int numbers) {
    char* buffer = strAlloc(nullptr, length);
    if (buffer == nullptr) {
        stopInput();  // without a buffer no line can be read: as at the end of input
        return nullptr;
    }
    int control = kLineAccepted;
    for (;;) {
        if (control == kLineTooLong && !skipRestOfLine()) {
            break;
        }
        int taken = readConsoleLine(buffer, length);
        if (taken == kLineFailed) {
            std::printf("fgets error\n");
            break;
        }
        if (taken == kLineEnded || taken == kLineCancelled) {
            break;
        }
        int textLength = 0;
        control = checkLine(buffer, taken, length, numbers, &textLength);
        if (control == kLineAccepted) {
            buffer[textLength] = '\0';
            char* fitted = strAlloc(buffer, textLength + 1);
            return fitted != nullptr ? fitted : buffer;
        }
    }
    heapRelease(buffer);
    return nullptr;
}

// Reads the answer to a yes/no question: the first character of its line,
// which is then discarded. A last line without its newline still counts.
// Enter alone discards the whole next line; when the input ends before that
// line begins, the answer is the end of input. A cancel in the line gives EOF.
int readYesNoAnswer() {
    int answer = consoleChar();
    if (answer == EOF) {
        return EOF;
    }
    int skipped = consoleChar();
    if (answer == '\n' && skipped == EOF) {
        return EOF;
    }
    while (skipped != '\n' && skipped != EOF) {
        skipped = consoleChar();
    }
    if (stopped == kInputCancelled) {
        return EOF;
    }
    keepLastLine();
    return answer;
}

namespace {

bool isCommandSpace(int c) {
    return c == '\n' || c == ' ' || c == '\t';
}

}  // namespace

// Reads the command character, the first one that is no newline, blank or
// tab, and discards the rest of its line. A last line without its newline
// still counts.
int readCommand() {
    int choice = 0;
    do {
        choice = consoleChar();
    } while (isCommandSpace(choice));
    int skipped = choice;
    while (skipped != '\n' && skipped != EOF) {
        skipped = consoleChar();
    }
    if (choice == EOF || stopped == kInputCancelled) {
        return EOF;
    }
    keepLastLine();
    return choice;
}

namespace {

// White space as the C locale has it: the blank and the bytes 0x09 to 0x0D.
bool isFileNameSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Passes over white space before a file name: every newline too when
// `emptyLines` is kSkipEmptyLines. Gives the first other character, the
// newline that ends an empty line, or EOF.
int skipFileNameSpace(int emptyLines) {
    int c = consoleChar();
    while (isFileNameSpace(c) && (c != '\n' || emptyLines == kSkipEmptyLines)) {
        c = consoleChar();
    }
    return c;
}

// Reads the rest of a file name's line, from its first character `c`, into
// `name` (kFileNameSize bytes), trimming the white space at its end. False
// when the name is too long: the message is printed at once and the rest of
// the line is dropped.
bool takeFileNameLine(int c, char* name) {
    int stored = 0;   // bytes in `name`, the white space after the last other byte included
    int nameEnd = 0;  // bytes up to and including the last byte that is not white space
    for (; c != '\n' && c != EOF; c = consoleChar()) {
        bool space = isFileNameSpace(c);
        if (stored == kFileNameLength) {
            // White space past the limit is trimmed unless more of the name follows.
            if (space) {
                continue;
            }
            printPromptMore("Too many characters entered.  Please re-enter: ");
            skipRestOfLine();
            return false;
        }
        name[stored++] = static_cast<char>(c);
        if (!space) {
            nameEnd = stored;
        }
    }
    name[nameEnd] = '\0';
    return true;
}

}  // namespace

// Reads a file name: the line is trimmed of white space at both ends, blanks
// inside it are kept, every other byte is taken as typed. A last line
// without its newline still counts; a read error gives no name, not the part
// read before it.
bool readFileName(char* name, int emptyLines) {
    for (;;) {
        int c = skipFileNameSpace(emptyLines);
        bool taken = c != EOF && takeFileNameLine(c, name);
        if (stopped == kInputCancelled) {
            return false;
        }
        if (std::ferror(stdin) != 0) {
            std::printf("fgets error\n");
            return false;
        }
        if (c == EOF) {
            return false;
        }
        if (taken) {
            keepLastLine();
            return true;
        }
    }
}
