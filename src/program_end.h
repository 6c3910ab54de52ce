// The end of the program once standard input has ended.
#pragma once

// Ends the program with status 0 once standard input has ended: releases the
// list and the tag stack and prints nothing more. At a terminal, where the
// end of input is Ctrl-D, it first quits as Q does (see quitAtEndOfInput).
// Every caller has released what it held first. It stands in a file of its
// own, so that a test driver can end a session its own way by linking its
// own definition.
[[noreturn]] void endOfInput();
