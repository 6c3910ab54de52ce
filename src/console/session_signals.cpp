// SPDX-License-Identifier: GPL-3.0-or-later
// The session's signal handlers and the flags they set. The program is
// single-threaded in what it reads and decides: a handler only notes its
// signal, and the code that reads or waits looks at the notes.
#include "console/session_signals.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

constexpr int kSignalStatusBase = 128;  // a shell's status for a program ended by a signal

// A Ctrl-C not yet acted on; written by noteSignal and clearInterrupt.
volatile sig_atomic_t interrupted = 0;
// The first ending signal caught, 0 before; written by noteSignal.
volatile sig_atomic_t endingCaught = 0;
// Whether SIGINT has the session's handler; written by installSessionSignals.
bool interruptCaught = false;
// Whether standard input is a terminal, decided at the first look for the
// whole run (a terminal hung up is no terminal any more); written by
// keyboardInput.
int keyboard = -1;

// The handler of every signal the session takes over.
void noteSignal(int signal) {
    if (signal == SIGINT) {
        interrupted = 1;
    } else if (endingCaught == 0) {
        endingCaught = signal;
    }
}

// Installs noteSignal for `signal`, unless the signal is ignored; true when
// installed. No SA_RESTART: a read or an open that waits is interrupted.
bool catchSignal(int signal) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0;
}

// The set of the signals the session notes.
sigset_t sessionSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

}  // namespace

void installSessionSignals() {
    catchSignal(SIGHUP);
    catchSignal(SIGTERM);
    catchSignal(SIGPIPE);
    // Through pipes and files Ctrl-C is no key of this program's: it keeps
    // its default and ends the program, as it ends every other of a pipeline.
    interruptCaught = keyboardInput() && catchSignal(SIGINT);
}

bool keyboardInput() {
    if (keyboard < 0) {
        keyboard = isatty(STDIN_FILENO) != 0 ? 1 : 0;
    }
    return keyboard == 1;
}

void noteTerminalHangUp() {
    termios modes{};
    if (keyboardInput() && tcgetattr(STDIN_FILENO, &modes) != 0 && errno == EIO &&
        endingCaught == 0) {
        endingCaught = SIGHUP;
    }
}

bool sessionSignalPending() {
    return interrupted != 0 || endingCaught != 0;
}

bool interruptPending() {
    return interrupted != 0;
}

void clearInterrupt() {
    interrupted = 0;
}

int endingSignal() {
    return endingCaught;
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(kSignalStatusBase + signal);  // not reached: the default action ends the process
}

void blockSessionSignals(sigset_t* previous) {
    sigset_t signals = sessionSignals();
    sigprocmask(SIG_BLOCK, &signals, previous);
}

void holdInterrupt() {
    if (!interruptCaught) {
        return;
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    sigprocmask(SIG_BLOCK, &only, nullptr);
}

void releaseInterrupt() {
    if (!interruptCaught) {
        return;
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

bool waitReadable(int fd) {
    sigset_t previous;
    blockSessionSignals(&previous);
    int ready = 0;
    while (!sessionSignalPending()) {
        pollfd watched{fd, POLLIN, 0};
        ready = ppoll(&watched, 1, nullptr, &previous);
        if (ready >= 0 || errno != EINTR) {
            break;
        }
    }
    bool readable = !sessionSignalPending();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return readable;
}
