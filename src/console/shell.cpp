// SPDX-License-Identifier: GPL-3.0-or-later
// The command shell: the menu, the command loop, the unsaved-changes flag and
// the quit question.
#include "console/shell.h"

#include <cstdio>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/end_of_input_hook.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "console/terminal_input.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/tag_stack.h"

void printmenu() {
    std::printf("Choice\t\t Action\n");
    std::printf("------\t\t ------\n");
    std::printf("A\t\t Add Contact\n");
    std::printf("D\t\t Display Contact List\n");
    std::printf("V\t\t Save Contacts\n");
    std::printf("L\t\t Load Contacts\n");
    std::printf("R\t\t Remove Contact\n");
    std::printf("S\t\t Search Contacts\n");
    std::printf("Q\t\t Quit\n");
    std::printf("? \t\t Display Help\n\n");
}

namespace {

// 1 once A or R has run, whatever its outcome, since the start or the last good
// save; written by commandLoop.
int save = 0;
// True while the quit question or the save it leads to runs; written by confirmQuit.
bool quitting = false;

// The quit question, asked only with unsaved changes. True when the program
// is to end: the user chose to quit without saving, or saved successfully.
// After a failed save the user is back at the command loop, changes kept.
bool askQuitQuestion() {
    printPrompt(kPromptAnswer,
                "You have unsaved changes to your contacts.  Quit without saving? (Y/N):");
    for (;;) {
        int answer = consoleChar();
        switch (answer) {
            case EOF:
                endOfInput();
            case '\n':
                break;
            case 'Y':
            case 'y':
                return true;
            case 'N':
            case 'n':
                // The rest of the answer's line ("no") is no file name. When
                // the input ends here, the save's own read meets the end.
                skipRestOfLine();
                if (saveContacts() == 0) {
                    return false;
                }
                std::printf("Contacts saved. Exiting\n");
                return true;
            default:
                printPromptMore("Invalid choice. Try again:");
                break;
        }
    }
}

// Asks the quit question; the end of input there, or at the file name of
// the save it leads to, ends the program without saving.
bool confirmQuit() {
    quitting = true;
    bool quit = askQuitQuestion();
    quitting = false;
    return quit;
}

// Releases what a session holds: the list and the loader's tag stack.
void releaseSession() {
    releaseContacts();
    stack_init();
}

// Runs commands until the user quits; the exit status. The flag is set after
// an add or a remove returns, so a command that the end of input abandoned
// leaves it as it was.
int commandLoop() {
    for (;;) {
        printPrompt(kPromptCommand, "What action would you like to perform?\n");
        switch (readCommand()) {
            case 'A':
            case 'a':
                Contacts(kAddContact, nullptr);
                save = 1;
                break;
            case 'D':
            case 'd':
                Contacts(kDisplayContacts, nullptr);
                break;
            case 'V':
            case 'v':
                if (saveContacts() != 0) {
                    save = 0;
                }
                break;
            case 'L':
            case 'l':
                loadContacts();
                break;
            case 'R':
            case 'r':
                Contacts(kRemoveContact, nullptr);
                save = 1;
                break;
            case 'S':
            case 's':
                Contacts(kSearchContacts, nullptr);
                break;
            case 'Q':
            case 'q':
                if (save == 0 || confirmQuit()) {
                    releaseSession();
                    return 0;
                }
                break;
            case '?':
                printmenu();
                break;
            default:
                std::printf("That is not a valid choice\n");
                break;
        }
    }
}

// Quits as Q does once Ctrl-D at a terminal gave up the command under way.
// Without unsaved changes, or at the quit question and its save, it returns
// at once; otherwise it asks the quit question. A cursor left after a prompt
// gets its newline first.
void quitAtEndOfInput() {
    finishPromptLine();
    if (quitting || save == 0 || confirmQuit()) {
        return;
    }
    // The save failed: as after Q, the user is back at the command prompt
    // with the changes kept. The abandoned reads below this call hold nothing.
    commandLoop();
}

// The end of input's hook. At a terminal the end of input is Ctrl-D, which
// quits as Q does; through a pipe or a file the program ends at once. Either
// way the session's memory is released before the program ends.
void endSession() {
    if (terminalEditing()) {
        quitAtEndOfInput();
    }
    releaseSession();
}

// The first contact of the list, whose last names Tab completes.
const Contact* firstListed() {
    return editHead(nullptr, kHeadGet);
}

}  // namespace

// A file given on the command line is loaded as L would load it, without the
// prompt; loading is no change.
int runShell(const char* file) {
    save = 0;
    quitting = false;
    setLastNameSource(firstListed);
    setEndOfInputHook(endSession);
    printmenu();
    if (file != nullptr) {
        loadContactsFrom(file);
    }
    return commandLoop();
}
