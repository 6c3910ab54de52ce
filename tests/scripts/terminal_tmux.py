#!/usr/bin/env python3
"""Drives the program on a real terminal, in tmux, the way a person at the keyboard would.

Each session starts the program in a tmux pane of a fixed size, in an empty working
folder, on a tmux server of its own (a socket name unique to this run). Before every
keystroke line it waits, up to a bound, until the prompt that line answers is the last
thing on the screen, so nothing is typed ahead of the program; then it types the line
with send-keys and reads the screen back with capture-pane, which shows the terminal's
echo of what was typed as well as what the program printed.

The first session shows the menu at start, adds a contact with an attribute, displays
it, saves it (file checked byte for byte), loads a second file, displays both, removes
one and quits: the quit question refuses a wrong answer, and N saves before the program
ends with status 0 (as the shell that started it reports). The second session answers
the quit question with Y: the program ends with status 0 and writes nothing.
"""

import argparse
import os
import pathlib
import re
import secrets
import shlex
import subprocess
import sys
import tempfile
import time

WAIT = 10.0  # seconds: the bound of every wait for the screen or for tmux
POLL = 0.05  # seconds between two looks at the screen
WIDTH, HEIGHT = 100, 40
SESSION = "contacts"
EXITED = "[contacts ended with status %s]"  # the shell's line after the program ends
EXITED_LINE = re.compile(r"\[contacts ended with status (\d+)\]")

MENU = (
    "Choice\t\t Action\n"
    "------\t\t ------\n"
    "A\t\t Add Contact\n"
    "D\t\t Display Contact List\n"
    "V\t\t Save Contacts\n"
    "L\t\t Load Contacts\n"
    "R\t\t Remove Contact\n"
    "S\t\t Search Contacts\n"
    "Q\t\t Quit\n"
    "? \t\t Display Help\n\n"
).expandtabs(8)  # as a terminal with tab stops every 8 columns shows it
COMMAND = "What action would you like to perform?"
QUIT_QUESTION = "You have unsaved changes to your contacts.  Quit without saving? (Y/N):"

MIRA = (
    "\t<contact>\n"
    "\t\t<lastname>Quillfeather</lastname>\n"
    "\t\t<firstname>Mira</firstname>\n"
    "\t\t<phone>5550100</phone>\n"
    "\t\t<nickname>Mimi</nickname>\n"
    "\t</contact>\n"
)
ADAMS = (
    "\t<contact>\n"
    "\t\t<lastname>Adams</lastname>\n"
    "\t\t<firstname>Dee</firstname>\n"
    "\t\t<phone>42</phone>\n"
    "\t</contact>\n"
)
SAVED = "<contacts>\n" + MIRA + "</contacts>\n"
FIXTURE = "<contacts>\n" + ADAMS + "</contacts>\n"
MIRA_SHOWN = (
    "\nLast Name: Quillfeather\nFirst Name: Mira\nPhone Number: 5550100\nnickname: Mimi\n"
)
ADAMS_SHOWN = "\nLast Name: Adams\nFirst Name: Dee\nPhone Number: 42\n"


class Failure(Exception):
    pass


def normalized(screen):
    """The captured text with trailing blanks of each line and blank lines at the end gone."""
    return "\n".join(line.rstrip() for line in screen.split("\n")).rstrip()


class Terminal:
    """One tmux server with one pane running the program."""

    def __init__(self, program, folder, sockets):
        self.socket = f"contacts-{os.getpid()}-{secrets.token_hex(4)}"
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
        self.env["TMUX_TMPDIR"] = str(sockets)  # the socket goes with the run's folders
        config = pathlib.Path(sockets) / "tmux.conf"
        # A finished pane stays, so that its last screen can be read; no status line
        # takes a row; the history keeps the whole session for capture-pane.
        config.write_text("set -g remain-on-exit on\nset -g status off\n"
                          "set -g history-limit 10000\n")
        self.base = ["tmux", "-L", self.socket, "-f", str(config)]
        self.seen = 0  # how much of the transcript earlier waits have matched
        # Started from a shell, as a person would start it; the shell then shows its
        # exit status. (tmux's own #{pane_dead_status} can lag the pane's end for long.)
        command = f"{shlex.quote(str(program))}; printf '{EXITED}\\n' \"$?\""
        try:
            self.tmux("new-session", "-d", "-s", SESSION, "-x", str(WIDTH), "-y", str(HEIGHT),
                      "-c", str(folder), command)
            size = self.tmux("display-message", "-p", "-t", SESSION,
                             "#{window_width}x#{window_height}").strip()
            if size != f"{WIDTH}x{HEIGHT}":
                raise Failure(f"the window is {size}, not {WIDTH}x{HEIGHT}")
        except BaseException:
            self.close()
            raise

    def tmux(self, *args):
        try:
            done = subprocess.run(self.base + list(args), env=self.env, capture_output=True,
                                  text=True, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"tmux {' '.join(args)}: no answer within {WAIT} s") from None
        if done.returncode != 0:
            raise Failure(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def transcript(self):
        """Everything the pane has shown, its history included, wrapped lines joined."""
        return normalized(self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", SESSION))

    def wait_for(self, expected):
        """Waits until `expected` stands after what was matched before, as the last thing
        on the screen; gives what came between."""
        deadline = time.monotonic() + WAIT
        while True:
            text = self.transcript()
            at = text.find(expected, self.seen)
            if at >= 0 and at + len(expected) == len(text):
                between = text[self.seen:at]
                self.seen = at + len(expected)
                return between
            if time.monotonic() > deadline:
                raise Failure(f"waited {WAIT} s for {expected!r} at the end of the screen")
            time.sleep(POLL)

    def answer(self, prompt, line):
        """Waits for `prompt`, then types `line` and Enter; gives what came before it."""
        between = self.wait_for(prompt)
        self.type_line(line)
        return between

    def type_line(self, line):
        self.tmux("send-keys", "-t", SESSION, "-l", line)
        self.tmux("send-keys", "-t", SESSION, "Enter")

    def wait_for_exit(self):
        """Waits for the program to end; gives its exit status and what the screen showed
        after the last prompt and before the shell's line with that status."""
        deadline = time.monotonic() + WAIT
        while True:
            lines = self.transcript()[self.seen:].split("\n")
            if lines[-1].startswith("Pane is dead"):  # tmux's note, at the foot of the pane
                lines = "\n".join(lines[:-1]).rstrip().split("\n")
            ended = EXITED_LINE.fullmatch(lines[-1])
            if ended:
                return int(ended.group(1)), "\n".join(lines[:-1]).rstrip()
            if time.monotonic() > deadline:
                raise Failure(f"the program still runs {WAIT} s after its last answer")
            time.sleep(POLL)

    def close(self):
        """Ends the tmux server and the program with it, whatever state they are in."""
        try:
            subprocess.run(self.base + ["kill-server"], env=self.env, capture_output=True,
                           timeout=WAIT)
        except subprocess.TimeoutExpired:
            print(f"tmux -L {self.socket} kill-server: no answer within {WAIT} s")


def expect_equal(what, actual, expected):
    if actual != expected:
        raise Failure(f"{what}:\n{actual!r}\ninstead of\n{expected!r}")


def add_mira(term):
    """Enters Quillfeather, Mira with one attribute, once the add command was typed."""
    before = term.answer("Please enter the last name:", "Quillfeather")
    expect_equal("before the last name", before, "\na\nPlease enter a Contact to add:\n")
    term.answer("Please enter the first name:", "Mira")
    term.answer("Please enter the phone number (no dashes or spaces):", "5550100")
    term.answer("Would you like to enter another attribute? (Y/N)", "y")
    term.answer("Enter the attribute name:", "nickname")
    term.answer("Enter the attribute value:", "Mimi")
    term.answer("Would you like to enter another attribute? (Y/N)", "n")


def full_session(program, folder, sockets):
    (folder / "fixture.xml").write_text(FIXTURE)
    term = Terminal(program, folder, sockets)
    try:
        start = term.answer(COMMAND, "a")
        expect_equal("the screen at start", start, MENU)
        add_mira(term)

        # Each answer gives what the screen showed since the last prompt.
        term.answer(COMMAND, "d")
        expect_equal("the listing after the add", term.answer(COMMAND, "v"),
                     "\nd\n" + MIRA_SHOWN + "\n")
        term.answer("Enter the name a file to save to:", "saved.xml")
        expect_equal("after the save", term.answer(COMMAND, "l"),
                     "saved.xml\nContacts saved successfully.\n")
        expect_equal("saved.xml", (folder / "saved.xml").read_text(), SAVED)

        term.answer("Please enter a file name to load contacts from:", "fixture.xml")
        expect_equal("after the load", term.answer(COMMAND, "D"),
                     "fixture.xml\nContacts loaded successfully.\n")
        expect_equal("the listing after the load", term.answer(COMMAND, "r"),
                     "\nD\n" + ADAMS_SHOWN + MIRA_SHOWN + "\n")
        term.answer("Enter the last name of the Contact you wish to remove:", "Adams")
        expect_equal("after the removal", term.answer(COMMAND, "q"),
                     "Adams\nContact removed.\n")

        expect_equal("before the quit question", term.answer(QUIT_QUESTION, "x"), "\nq\n")
        expect_equal("after a wrong answer", term.answer("Invalid choice. Try again:", "n"),
                     "x\n")
        expect_equal("before the file name", term.answer("Enter the name a file to save to:",
                                                         "final.xml"), "n\n")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last,
                     "final.xml\nContacts saved successfully.\nContacts saved. Exiting")
        expect_equal("final.xml", (folder / "final.xml").read_text(), SAVED)
        expect_equal("fixture.xml", (folder / "fixture.xml").read_text(), FIXTURE)
        expect_equal("files left", sorted(os.listdir(folder)),
                     ["final.xml", "fixture.xml", "saved.xml"])
    except Failure:
        print(f"--- the screen:\n{term.transcript()}\n---")
        raise
    finally:
        term.close()


def quit_without_saving(program, folder, sockets):
    term = Terminal(program, folder, sockets)
    try:
        term.answer(COMMAND, "a")
        add_mira(term)
        term.answer(COMMAND, "Q")
        term.answer(QUIT_QUESTION, "Y")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last, "Y")
        expect_equal("files left", os.listdir(folder), [])
    except Failure:
        print(f"--- the screen:\n{term.transcript()}\n---")
        raise
    finally:
        term.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    args = parser.parse_args()
    program = args.program.resolve()
    if subprocess.run(["sh", "-c", "command -v tmux"], capture_output=True).returncode != 0:
        sys.exit("tmux is not installed; this test needs it")

    sessions = [("full session", full_session), ("quit without saving", quit_without_saving)]
    failed = 0
    for name, session in sessions:
        with tempfile.TemporaryDirectory(prefix="tmux-work-") as work, \
                tempfile.TemporaryDirectory(prefix="tmux-sock-") as sockets:
            try:
                session(program, pathlib.Path(work), pathlib.Path(sockets))
                print(f"{name}: passed")
            except Failure as fault:
                print(f"{name}: FAILED: {fault}")
                failed += 1
    print(f"{len(sessions) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
