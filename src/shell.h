// The command shell: the menu and the command loop.
#pragma once

// Prints the command table.
void printmenu();
// Runs the command loop until the user quits; the process's exit status.
int runShell();
