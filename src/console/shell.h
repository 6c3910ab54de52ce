// SPDX-License-Identifier: GPL-3.0-or-later
// The command shell: the menu and the command loop.
#pragma once

// Prints the command table.
void printmenu();
// Shows the menu, loads `file` if given, and runs commands until the user quits; the exit status.
// It hands the terminal the list's last names to complete and installs the end of input's hook.
int runShell(const char* file = nullptr);
