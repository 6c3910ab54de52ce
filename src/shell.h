// The command shell: the menu and the command loop.
#pragma once

// Prints the command table.
void printmenu();
// Shows the menu, loads `file` when it is not null, as L would without its
// prompt, and runs the command loop until the user quits; the exit status.
int runShell(const char* file = nullptr);
// Where the end of input leads at a terminal, once the command under way was
// given up: without unsaved changes, or at the quit question and its save,
// it returns at once; otherwise it asks the quit question, and after a
// failed save it runs the command loop again. The caller ends the program.
void quitAtEndOfInput();
