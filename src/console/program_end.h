// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program once standard input has ended.
#pragma once

// Ends the program with status 0 once standard input has ended, after the
// hook the shell installed (at a terminal, it quits as Q does). Every caller
// has released what it held first. It stands in a file of its own, so that a
// test driver can end a session its own way by linking its own definition.
[[noreturn]] void endOfInput();
