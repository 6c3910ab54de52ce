// SPDX-License-Identifier: GPL-3.0-or-later
// The command shell: the menu and the command loop.
#pragma once

// Prints the command table.
void printmenu();
// Shows the menu, loads `file` if given, and runs commands until the user quits; the exit status.
int runShell(const char* file = nullptr);
// Quits as Q does once Ctrl-D at a terminal gave up the command under way; the caller then ends.
void quitAtEndOfInput();
