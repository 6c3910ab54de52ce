// SPDX-License-Identifier: GPL-3.0-or-later
// Ending the program at the end of standard input.
#include "console/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "console/contact_list.h"
#include "console/shell.h"
#include "console/terminal_input.h"
#include "format/tag_stack.h"

// Releases the list, the tag stack and the terminal's input, and prints
// nothing more of its own.
void endOfInput() {
    // At a terminal the end of input is Ctrl-D, which quits as Q does;
    // through a pipe or a file the program ends at once.
    if (terminalEditing()) {
        quitAtEndOfInput();
    }
    releaseContacts();
    stack_init();
    releaseTerminalInput();
    std::fflush(stdout);
    std::exit(0);
}
