// The command shell: the menu, the command loop, the unsaved-changes flag and
// the quit question.
#include "shell.h"

#include <cstdio>

#include "console_input.h"
#include "contact_list.h"
#include "contacts_file_reader.h"
#include "contacts_file_writer.h"
#include "program_end.h"
#include "tag_stack.h"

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

// The quit question, asked only with unsaved changes. True when the program
// is to end: the user chose to quit without saving, or saved successfully.
// After a failed save the user is back at the command loop, changes kept.
bool confirmQuit() {
    std::printf("You have unsaved changes to your contacts.  Quit without saving? (Y/N):");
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
                std::printf("Invalid choice. Try again:");
                break;
        }
    }
}

}  // namespace

int runShell() {
    printmenu();
    int save =
        0;  // 1 once A or R has run, whatever its outcome, since the start or the last good save
    for (;;) {
        std::printf("What action would you like to perform?\n");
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
                    releaseContacts();
                    stack_init();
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
