// SPDX-License-Identifier: GPL-3.0-or-later
// What the end of standard input does to the session before the program ends.
// The shell installs it: the reads that meet the end, and the program's
// endOfInput below them, know nothing of the shell.
#pragma once

// Installs `hook` (null: none), which the program's endOfInput runs first.
void setEndOfInputHook(void (*hook)());
// Runs the hook installed, if any.
void runEndOfInputHook();
