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
#include "console/session_signals.h"
#include "console/terminal_input.h"
#include "console/unsaved_rescue.h"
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
// save; written by commandLoop and runCommand.
int save = 0;

// The quit question, asked only with unsaved changes. True when the program
// is to end: the user chose to quit without saving, or saved successfully.
// False after a failed save (the user is back at the command loop, changes
// kept) or when the reads stopped (see inputStopped).
bool confirmQuit() {
    printPrompt(kPromptAnswer,
                "You have unsaved changes to your contacts.  Quit without saving? (Y/N):");
    for (;;) {
        int answer = consoleChar();
        switch (answer) {
            case EOF:
                return false;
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

// Releases what a session holds: the list and the loader's tag stack.
void releaseSession() {
    releaseContacts();
    stack_init();
}

// A signal that ends the program (a closed window, SIGTERM, a broken output)
// stopped the reads: what is unsaved is written to a file of its own, then
// the program ends by that signal.
[[noreturn]] void endBySessionSignal() {
    if (keyboardInput()) {
        finishPromptLine();  // the message below starts a line of its own
    }
    if (save != 0) {
        rescueUnsavedContacts();
    }
    releaseTerminalInput();
    endBySignal(endingSignal());
}

// Deals with reads that stopped under a command, every caller below having
// given up: returns when the command loop goes on, the flag as it was before
// the command. `asking`: the reads stopped at the quit question or at the
// save it leads to, where the end of input quits without saving.
void resumeAfterStop(bool asking) {
    for (;;) {
        if (inputStopped() == kInputOpen) {
            return;
        }
        if (inputStopped() == kInputCancelled) {
            if (endingSignal() != 0) {
                endBySessionSignal();
            }
            // Ctrl-C: the terminal shows ^C where the cursor stood, and
            // the command prompt comes on a line of its own.
            printPromptMore("\n");
            clearInterrupt();
            resumeInput();
            return;
        }
        // The end of input. Through a pipe or a file the program ends at
        // once; at a keyboard it is Ctrl-D, which quits as Q does. A cursor
        // left after a prompt gets its newline first.
        if (!keyboardInput()) {
            endOfInput();
        }
        finishPromptLine();
        if (asking || save == 0) {
            endOfInput();
        }
        resumeInput();
        if (confirmQuit()) {
            endOfInput();
        }
        asking = true;
    }
}

// Runs one command. The flag is set after an add or a remove whose reads
// went on, so that a command given up when they stopped leaves it as it was.
// True when the user quits.
bool runCommand(int command) {
    switch (command) {
        case 'A':
        case 'a':
            Contacts(kAddContact, nullptr);
            save = inputStopped() == kInputOpen ? 1 : save;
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
            save = inputStopped() == kInputOpen ? 1 : save;
            break;
        case 'S':
        case 's':
            Contacts(kSearchContacts, nullptr);
            break;
        case 'Q':
        case 'q':
            if (save == 0 || confirmQuit()) {
                return true;
            }
            resumeAfterStop(true);
            break;
        case '?':
            printmenu();
            break;
        case EOF:
            break;  // the reads stopped before a command
        default:
            std::printf("That is not a valid choice\n");
            break;
    }
    return false;
}

// Runs commands until the user quits; the exit status. The one command loop:
// whatever stops the reads comes back here.
int commandLoop() {
    for (;;) {
        // A Ctrl-C that came while no read was under way (a display, a save)
        // has had its effect: the command ended with its output.
        clearInterrupt();
        printPrompt(kPromptCommand, "What action would you like to perform?\n");
        if (runCommand(readCommand())) {
            releaseSession();
            return 0;
        }
        resumeAfterStop(false);
    }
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
    resumeInput();  // a session starts with its reads open
    setLastNameSource(firstListed);
    setEndOfInputHook(releaseSession);
    printmenu();
    if (file != nullptr) {
        loadContactsFrom(file);
    }
    return commandLoop();
}
