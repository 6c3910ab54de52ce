#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Line editing is used only when standard input and standard output are both terminals.

With only one of them a terminal (a pseudo-terminal here) and the other a pipe, the
program must read and print exactly as through two pipes: the same bytes out, no
readline echo or control sequences, and a typed Left arrow reaching the program as the
bytes ESC [ D, which the checked line refuses for its '['. With standard input a pipe
the end of input ends the program at once, whatever the unsaved changes; with a
keyboard on standard input, Ctrl-D asks the quit question first, and a second Ctrl-D
there ends the program without saving, after the newline that ends the question.
"""

import os
import pathlib
import pty
import select
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
import dialogue  # noqa: E402
from script_arguments import program_path  # noqa: E402

TIMEOUT = 20  # seconds for one run
POLL = 0.1  # seconds between two looks at the terminal
END_MARK = b"[end of the program's output]"
MENU = dialogue.MENU
COMMAND = b"What action would you like to perform?\n"
# An add whose last name holds a Left arrow, mended at once; then the input ends.
TYPED = b"a\nSm\x1b[Dith\nSmith\nAnn\n555\nn\n"
EXPECTED = (MENU + COMMAND + b"Please enter a Contact to add:\nPlease enter the last name:\n"
            b"Invalid characters.  Please re-enter: "
            b"Please enter the first name:\nPlease enter the phone number (no dashes or spaces):\n"
            b"Would you like to enter another attribute? (Y/N)" + COMMAND)
QUIT_QUESTION = b"You have unsaved changes to your contacts.  Quit without saving? (Y/N):"


def raw_pty():
    """A pseudo-terminal pair; the slave keeps its line mode and echo, as a shell leaves it,
    but does not turn newlines into CR LF, so output compares byte for byte."""
    master, slave = pty.openpty()
    modes = termios.tcgetattr(slave)
    modes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, modes)
    return master, slave


def input_from_terminal(program, folder):
    """Standard input a terminal, standard output a pipe."""
    master, slave = raw_pty()
    process = subprocess.Popen([program], stdin=slave, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, cwd=folder, env=clean_env())
    os.close(slave)
    # Typed into the terminal's line mode; the first Ctrl-D ends the command
    # prompt's read, the second the quit question's.
    os.write(master, TYPED + b"\x04\x04")
    try:
        out, _ = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, _ = process.communicate()
        out += b"\n[killed: still running after %d s]" % TIMEOUT
    os.close(master)
    return out, process.returncode


def output_to_terminal(program, folder):
    """Standard input a pipe, standard output a terminal."""
    master, slave = raw_pty()
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=slave,
                               stderr=subprocess.DEVNULL, cwd=folder, env=clean_env())
    process.stdin.write(TYPED)
    process.stdin.close()
    try:
        process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    # The terminal keeps the order of what is written to it: once this mark, written
    # after the program has ended, comes through, everything the program printed has.
    os.write(slave, END_MARK)
    out = b""
    deadline = time.monotonic() + TIMEOUT
    while not out.endswith(END_MARK) and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], POLL)
        if ready:
            out += os.read(master, 65536)
    os.close(slave)
    os.close(master)
    return out[:-len(END_MARK)] if out.endswith(END_MARK) else out, process.returncode


def clean_env():
    env = {k: v for k, v in os.environ.items() if k in ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    env["TERM"] = "xterm"
    return env


def main():
    program = program_path()
    failed = 0
    for name, run, expected in (
            ("input from a terminal", input_from_terminal, EXPECTED + QUIT_QUESTION + b"\n"),
            ("output to a terminal", output_to_terminal, EXPECTED)):
        with tempfile.TemporaryDirectory(prefix="streams-") as folder:
            out, status = run(program, folder)
        if out == expected and status == 0:
            print(f"{name}: passed")
            continue
        failed += 1
        print(f"{name}: FAILED: status {status}, output\n{out!r}\ninstead of\n{expected!r}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
