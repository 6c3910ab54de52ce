// SPDX-License-Identifier: GPL-3.0-or-later
// Ending the program at the end of standard input.
#include "console/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "console/end_of_input_hook.h"
#include "console/terminal_input.h"

// The shell's hook (at a terminal, the quit of Q; then the list and the tag
// stack released) runs first; then the terminal's input is released. Prints
// nothing more of its own.
void endOfInput() {
    runEndOfInputHook();
    releaseTerminalInput();
    std::fflush(stdout);
    std::exit(0);
}
