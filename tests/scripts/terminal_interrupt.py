#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ctrl-C on a real terminal, in tmux: it gives up the line and the command under way,
never the program.

How a session is driven: support/tmux_terminal.py. At every kind of prompt, Ctrl-C
shows "^C" where the cursor stood, the command prompt comes again on a line of its own,
the list is what it was before the command and so is the unsaved-changes flag (Q then
quits at once, or asks the quit question). The line given up is no history line.

- Each prompt kind of a command (a table): the command prompt itself, the four fields
  and the attribute question and name of an add, the search and remove prompts, the
  save's and the load's file names; after an earlier add or with no change before.
- The quit question, and the file name of the save that N leads to: back at the command
  prompt, the list and the flag kept.
- A load waiting for a FIFO without a writer, one whose writer has sent one contact and
  stays silent, and /dev/zero: "Error in opening/reading file", the contacts read before
  it kept.
- A save into a FIFO whose reader waits: Ctrl-C during the write acts after it; the
  save's message stands, and after Q, N the program still ends with status 0.
- Standard output piped into tee: Ctrl-C ends tee too; the program's next write
  meets the broken pipe, and it ends by SIGPIPE after writing its unsaved contacts to
  unsaved-YYMMDD-HHMMSS.xml, which loads back to the same list; with nothing unsaved,
  it ends by SIGPIPE and writes nothing.
"""

import argparse
import os
import pathlib
import re
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
from tmux_terminal import (COMMAND, LOAD_PROMPT, QUIT_QUESTION, SAVE_PROMPT,  # noqa: E402
                           Failure, Session, expect_equal, run_sessions, wait_bound)

LAST_NAME = "Please enter the last name:"
FIRST_NAME = "Please enter the first name:"
PHONE = "Please enter the phone number (no dashes or spaces):"
ATTRIBUTE_QUESTION = "Would you like to enter another attribute? (Y/N)"
ATTRIBUTE_NAME = "Enter the attribute name:"
SEARCH_PROMPT = "Enter the last name of the Contact you wish to find:"
REMOVE_PROMPT = "Enter the last name of the Contact you wish to remove:"
LOAD_ERROR = "Error in opening/reading file"
SIGPIPE_STATUS = 128 + 13
SYSCALL_PPOLL = 271
SYSCALL_WRITE = 1
SYSCALL_READ = 0
RESCUE_NAME = re.compile(r"unsaved-\d{6}-\d{6}\.xml")

MIRA = ("\t<contact>\n\t\t<lastname>Quillfeather</lastname>\n\t\t<firstname>Mira</firstname>\n"
        "\t\t<phone>5550100</phone>\n\t</contact>\n")
MIRA_SAVED = "<contacts>\n" + MIRA + "</contacts>\n"
MIRA_SHOWN = "\nLast Name: Quillfeather\nFirst Name: Mira\nPhone Number: 5550100\n\n"


def add_mira(term):
    term.answer(COMMAND, "a")
    term.answer(LAST_NAME, "Quillfeather")
    term.answer(FIRST_NAME, "Mira")
    term.answer(PHONE, "5550100")
    term.answer(ATTRIBUTE_QUESTION, "n")


def interrupt(term, typed, own_line=False):
    """Types `typed` (no Enter) at the prompt just matched, then Ctrl-C; checks the echo
    and the new command prompt on a line of its own. `own_line`: the prompt ends with
    a newline, so the typing starts on the next line."""
    if typed:
        term.type_text(typed)
        term.wait_for_echo(typed)
    term.keys("C-c")
    start = "\n" if own_line else ""
    expect_equal("after Ctrl-C", term.wait_for(COMMAND), start + typed + "^C\n")


def expect_list(term, shown):
    """D, typed at the command prompt just matched, lists `shown` (the whole listing,
    or the empty list's message)."""
    term.type_line("d")
    expect_equal("the list", term.wait_for(COMMAND), "\nd\n" + shown)


def expect_quit(term, folder, unsaved, files=()):
    """Q quits at once without unsaved changes; with them it asks, and Y quits."""
    term.type_line("q")
    if unsaved:
        term.answer(QUIT_QUESTION, "y")
    status, _ = term.wait_for_exit()
    expect_equal("exit status", status, 0)
    expect_equal("files left", sorted(os.listdir(folder)), sorted(files))


ENTRY = [(COMMAND, "a"), (LAST_NAME, "Smith"), (FIRST_NAME, "Ann"), (PHONE, "555")]

# Prompt kinds of a command: (name, the answers that lead there, the prompt, whether it
# ends with a newline, what is typed before Ctrl-C).
COMMAND_PROMPTS = [
    ("command prompt", [], COMMAND, True, "xyz"),
    ("last name", ENTRY[:1], LAST_NAME, True, "Smi"),
    ("first name", ENTRY[:2], FIRST_NAME, True, "An"),
    ("phone", ENTRY[:3], PHONE, True, "55"),
    ("attribute question", ENTRY, ATTRIBUTE_QUESTION, False, ""),
    ("attribute name", ENTRY + [(ATTRIBUTE_QUESTION, "y")], ATTRIBUTE_NAME, True, "no"),
    ("search", [(COMMAND, "s")], SEARCH_PROMPT, False, "Quill"),
    ("remove", [(COMMAND, "r")], REMOVE_PROMPT, False, "Quillfeather"),
    ("save's file name", [(COMMAND, "v")], SAVE_PROMPT, False, "saved.xml"),
    ("load's file name", [(COMMAND, "l")], LOAD_PROMPT, False, "mira.xml"),
]


def at_prompt(steps, prompt, own_line, typed, unsaved):
    """Ctrl-C at the prompt that `steps` lead to, after an add (`unsaved`) or a load."""
    def session(program, folder, sockets):
        (folder / "mira.xml").write_text(MIRA_SAVED)
        with Session(program, folder, sockets) as term:
            if unsaved:
                add_mira(term)
            else:
                term.answer(COMMAND, "l")
                term.answer(LOAD_PROMPT, "mira.xml")
            term.answer(COMMAND, "d")  # the command line that Up must bring back
            for asked, line in steps:
                term.answer(asked, line)
            term.wait_for(prompt)
            interrupt(term, typed, own_line)
            # The line given up is no history line: Up brings back the one before.
            history = "d" if not steps else steps[0][1]
            term.keys("Up")
            term.wait_for_line(history)
            term.keys("C-u")
            term.type_line("d")
            expect_equal("the list", term.wait_for(COMMAND), "\n" + MIRA_SHOWN)
            expect_quit(term, folder, unsaved, ["mira.xml"])
    return session


def at_quit_question(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.answer(COMMAND, "q")
        term.wait_for(QUIT_QUESTION)
        interrupt(term, "")
        expect_list(term, MIRA_SHOWN)
        expect_quit(term, folder, True)


def at_file_name_after_no(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.answer(COMMAND, "q")
        term.answer(QUIT_QUESTION, "n")
        term.wait_for(SAVE_PROMPT)
        interrupt(term, "sav")
        expect_list(term, MIRA_SHOWN)
        expect_quit(term, folder, True)


def load_interrupted(make_source, name, shown, waits=True):
    """A load from what make_source(folder) prepares stops at Ctrl-C, keeping `shown`."""
    def session(program, folder, sockets):
        keep = make_source(folder)
        with Session(program, folder, sockets) as term:
            term.answer(COMMAND, "l")
            term.answer(LOAD_PROMPT, name)
            term.wait_for_line_mode()
            if waits:
                term.wait_until_blocked((SYSCALL_PPOLL,))
            term.press("C-c")
            between = term.wait_for(LOAD_ERROR + "\n" + COMMAND)
            expect_equal("before the message", between, name + "\n^C")
            expect_list(term, shown)
            expect_quit(term, folder, False, os.listdir(folder))
        del keep
    return session


def fifo_without_writer(folder):
    os.mkfifo(folder / "pipe.xml")


def fifo_with_silent_writer(folder):
    os.mkfifo(folder / "pipe.xml")
    ready = threading.Event()
    held = []

    def write():
        fd = os.open(folder / "pipe.xml", os.O_WRONLY)  # waits for the program's open
        os.write(fd, ("<contacts>\n" + MIRA + "\t<contact>\n\t\t<lastname>Ne").encode())
        held.append(fd)
        ready.set()

    threading.Thread(target=write, daemon=True).start()
    return held


def dev_zero(folder):
    os.symlink("/dev/zero", folder / "pipe.xml")


def letters(number):
    """A name of three letters for each number below 26 ** 3, in the order of the numbers."""
    return "".join(chr(ord("a") + number // 26 ** k % 26) for k in (2, 1, 0))


def many_contacts(count):
    return "<contacts>\n" + "".join(
        f"\t<contact>\n\t\t<lastname>Name{letters(i)}</lastname>\n"
        f"\t\t<firstname>First</firstname>\n\t\t<phone>{i}</phone>\n\t</contact>\n"
        for i in range(count)) + "</contacts>\n"


def save_interrupted(after_no):
    """A save into a FIFO whose reader waits: Ctrl-C while the list is written."""
    def session(program, folder, sockets):
        big = many_contacts(2000)  # much more than a pipe holds
        (folder / "big.xml").write_text(big)
        os.mkfifo(folder / "out.fifo")
        reader = os.open(folder / "out.fifo", os.O_RDONLY | os.O_NONBLOCK)
        with Session(program, folder, sockets) as term:
            term.answer(COMMAND, "l")
            term.answer(LOAD_PROMPT, "big.xml")
            term.answer("Contacts loaded successfully.\n" + COMMAND, "r")
            term.answer(REMOVE_PROMPT, "Nameaaa")  # now something is unsaved
            if after_no:
                term.answer(COMMAND, "q")
                term.answer(QUIT_QUESTION, "n")
            else:
                term.answer(COMMAND, "v")
            term.answer(SAVE_PROMPT, "out.fifo")
            term.wait_until_blocked((SYSCALL_WRITE,))
            term.press("C-c")
            term.wait_for_echo("^C")
            os.set_blocking(reader, True)
            received = b""
            while chunk := os.read(reader, 65536):
                received += chunk
            os.close(reader)
            expect_equal("what the FIFO got", received.decode(),
                         "<contacts>\n" + big[big.index("\t<contact>", 20):])
            if after_no:
                status, shown = term.wait_for_exit()
                expect_equal("exit status", status, 0)
                expect_equal("the end", shown.split("\n")[-2:],
                             ["^CContacts saved successfully.", "Contacts saved. Exiting"])
                return
            term.wait_for("^CContacts saved successfully.\n" + COMMAND)
            expect_quit(term, folder, False, ["big.xml", "out.fifo"])
    return session


def wait_gone(term, command):
    """Waits until no process of the pane runs `command` (its first word)."""
    deadline = time.monotonic() + wait_bound()
    while True:
        running = False
        for pid in term.pane_processes():
            try:
                words = (pathlib.Path("/proc") / str(pid) / "cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            running = running or words[0] == command
        if not running:
            return
        if time.monotonic() > deadline:
            raise Failure(f"{command!r} still runs")
        time.sleep(0.05)


def piped_output(unsaved):
    """Standard output piped into tee, standard input the keyboard."""
    def session(program, folder, sockets):
        with Session(program, folder, sockets, pipe_to="tee log") as term:
            term.wait_for(COMMAND)
            if unsaved:
                term.wait_until_blocked((SYSCALL_READ,))
                term.press("-l", "a\nQuillfeather\nMira\n5550100\nn\n")
                term.wait_for(ATTRIBUTE_QUESTION + COMMAND)
            term.wait_until_blocked((SYSCALL_READ,))
            term.press("C-c")
            # The program's next prompt meets the broken pipe when tee has gone
            # first; otherwise the command typed after tee has gone does.
            wait_gone(term, b"tee")
            # The program may end by the broken pipe at any moment here.
            pid = term.program_pid(wait=False)
            if pid is not None and term.wait_until_blocked((SYSCALL_READ,), pid=pid):
                term.press("-l", "d\n")
            status, _ = term.wait_for_exit()
            expect_equal("exit status", status, SIGPIPE_STATUS)
            files = sorted(os.listdir(folder))
            rescued = [name for name in files if RESCUE_NAME.fullmatch(name)]
            expect_equal("files left", [name for name in files if name not in rescued], ["log"])
            if not unsaved:
                expect_equal("files rescued", rescued, [])
                return
            expect_equal("files rescued", len(rescued), 1)
            expect_equal("the rescued file", (folder / rescued[0]).read_text(), MIRA_SAVED)
            if f"contacts: unsaved contacts written to {rescued[0]}" not in term.transcript():
                raise Failure("no message names the rescued file")
        # The rescued file loads back through L.
        with Session(program, folder, sockets) as term:
            term.answer(COMMAND, "l")
            term.answer(LOAD_PROMPT, rescued[0])
            term.wait_for("Contacts loaded successfully.\n" + COMMAND)
            expect_list(term, MIRA_SHOWN)
            expect_quit(term, folder, False, files)
    return session


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--only", help="run the sessions whose name holds this text")
    args = parser.parse_args()
    sessions = []
    for name, steps, prompt, own_line, typed in COMMAND_PROMPTS:
        for unsaved, when in ((True, "after an add"), (False, "no change before")):
            sessions.append((f"{name}, {when}",
                             at_prompt(steps, prompt, own_line, typed, unsaved)))
    sessions += [
        ("quit question", at_quit_question),
        ("file name after N", at_file_name_after_no),
        ("load from a FIFO without a writer", load_interrupted(
            fifo_without_writer, "pipe.xml", "The list is empty\n")),
        ("load from a FIFO whose writer is silent", load_interrupted(
            fifo_with_silent_writer, "pipe.xml", MIRA_SHOWN)),
        ("load from /dev/zero", load_interrupted(dev_zero, "pipe.xml", "The list is empty\n",
                                                waits=False)),
        ("save into a waiting FIFO", save_interrupted(False)),
        ("save into a waiting FIFO after Q, N", save_interrupted(True)),
        ("output piped, unsaved changes", piped_output(True)),
        ("output piped, nothing unsaved", piped_output(False)),
    ]
    if args.only:
        sessions = [row for row in sessions if args.only in row[0]]
    run_sessions(args.program.resolve(), sessions)


if __name__ == "__main__":
    main()
