// Console input: every read of standard input goes through this file, so that
// all of them share one buffer and each is preceded by a flush of the output.
#include "console_input.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "heap.h"
#include "program_end.h"
#include "records.h"
#include "terminal_input.h"

namespace {

// How one attempt of readstring ended.
constexpr int kLineAccepted = 0;
constexpr int kLineRejected = 1;  // read a new line at once
constexpr int kLineTooLong = 2;   // drop the rest of the typed line first

// What a bounded console line read gives besides a character count.
constexpr int kInputEnded = -1;
constexpr int kInputFailed = -2;

// The characters that no typed text may hold.
constexpr char kRefusedCharacters[] = "!#$%&()*+-=@[]^_`{}~";

// One byte of standard input: from the edited line when both standard
// streams are terminals, from stdio otherwise.
int inputByte() {
    return terminalEditing() ? terminalByte() : std::getchar();
}

// Puts back the byte inputByte just gave.
void ungetInputByte(int c) {
    if (terminalEditing()) {
        terminalUnget(c);
        return;
    }
    std::ungetc(c, stdin);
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
// kInputEnded / kInputFailed when nothing could be read.
int readConsoleLine(char* buffer, int length) {
    std::fflush(stdout);
    int taken = 0;
    while (taken < length - 1) {
        int c = inputByte();
        if (c == EOF) {
            break;
        }
        buffer[taken++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (std::ferror(stdin) != 0) {
        return kInputFailed;
    }
    if (taken == 0) {
        return kInputEnded;
    }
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

// Drops standard input up to and including the next newline; false when the
// input ends first.
bool dropRestOfLine() {
    for (;;) {
        int c = inputByte();
        if (c == '\n') {
            return true;
        }
        if (c == EOF) {
            return false;
        }
    }
}

}  // namespace

char* readstring(int length, int numbers) {
    char* buffer = strAlloc(nullptr, length);
    if (buffer == nullptr) {
        return nullptr;
    }
    int control = kLineAccepted;
    for (;;) {
        if (control == kLineTooLong && !dropRestOfLine()) {
            break;
        }
        int taken = readConsoleLine(buffer, length);
        if (taken == kInputFailed) {
            std::printf("fgets error\n");
            break;
        }
        if (taken == kInputEnded) {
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

int consoleChar() {
    std::fflush(stdout);
    return inputByte();
}

// Reads the answer to a yes/no question: the first character of its line,
// which is then discarded. A last line without its newline still counts.
// Enter alone discards the whole next line; when the input ends before that
// line begins, the answer is the end of input.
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
    return answer;
}

namespace {

bool isCommandSpace(int c) {
    return c == '\n' || c == ' ' || c == '\t';
}

}  // namespace

// Reads the command character, the first one that is no newline, blank or
// tab, and discards the rest of its line. A last line without its newline
// still counts; the end of input ends the program.
int readCommand() {
    int choice = 0;
    do {
        choice = consoleChar();
    } while (isCommandSpace(choice));
    if (choice == EOF) {
        endOfInput();
    }
    int skipped = choice;
    while (skipped != '\n' && skipped != EOF) {
        skipped = consoleChar();
    }
    return choice;
}

// Reads one blank-delimited word of at most `width` characters into `word`,
// as scanf's "%29s" does: white space before it is skipped, and the character
// that ends it stays unread. False when the input ends before a word.
bool readWord(char* word, int width) {
    int c = 0;
    do {
        c = consoleChar();
    } while (c != EOF && std::isspace(c) != 0);
    if (c == EOF) {
        return false;
    }
    int length = 0;
    while (c != EOF && std::isspace(c) == 0 && length < width) {
        word[length++] = static_cast<char>(c);
        c = inputByte();
    }
    if (c != EOF) {
        ungetInputByte(c);
    }
    word[length] = '\0';
    return true;
}
