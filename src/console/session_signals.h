// SPDX-License-Identifier: GPL-3.0-or-later
// The signals a session takes over: Ctrl-C at a terminal, a closed window
// (SIGHUP), SIGTERM and a broken standard output (SIGPIPE). Their handlers
// only note them; the reads and the command loop act on them.
#pragma once

#include <signal.h>

// Installs the handlers once, at the start of the program: SIGHUP, SIGTERM
// and SIGPIPE always, SIGINT only when standard input is a terminal. A
// signal ignored from the start (nohup, a background job) stays ignored.
void installSessionSignals();
// Whether standard input is a terminal: a keyboard answers the prompts.
bool keyboardInput();
// Notes a hang-up when standard input, a terminal, has been hung up: its
// end of input can come before the SIGHUP that the window's closing sends.
void noteTerminalHangUp();
// Whether a signal noted since the last clearInterrupt asks the session to
// stop what it reads: a Ctrl-C or an ending signal.
bool sessionSignalPending();
// Whether Ctrl-C was pressed since the last clearInterrupt.
bool interruptPending();
// Forgets a Ctrl-C that has been acted on.
void clearInterrupt();
// The first ending signal noted (SIGHUP, SIGTERM or SIGPIPE), or 0 for none.
int endingSignal();
// Ends the program by `signal` with its default action, so that the parent
// sees the signal as the cause.
[[noreturn]] void endBySignal(int signal);
// Blocks the signals a session notes, keeping the mask before in `previous`,
// so that a wait (pselect, ppoll) can unblock them atomically: a signal noted
// between a check of the flags and the wait then ends the wait.
void blockSessionSignals(sigset_t* previous);
// Holds Ctrl-C back until releaseInterrupt: a write under way finishes first.
void holdInterrupt();
// Lets a Ctrl-C held back by holdInterrupt through; it is noted then.
void releaseInterrupt();
// Waits until `fd` can be read without blocking; false, at once, when a
// session signal is pending or comes first.
bool waitReadable(int fd);
