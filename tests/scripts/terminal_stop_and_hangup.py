#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ctrl-Z, a closed window and SIGTERM on a real terminal, in tmux.

How a session is driven: support/tmux_terminal.py.

- Ctrl-Z at the save's file name, under an interactive bash with job control: after
  `fg` the prompt and the part of the name typed before are drawn again on a line of
  their own, and typing on completes that name (z1, then z2.xml, saves z1z2.xml).
- The window closed (the pane killed: SIGHUP) while readline reads, with unsaved
  changes: unsaved-YYMMDD-HHMMSS.xml in the folder, which loads back through L to the
  list shown before; with nothing unsaved the program ends and writes nothing.
- SIGTERM while readline reads, with unsaved changes: the file, the message on the
  screen (standard error) and the status of SIGTERM as the shell reports it.
"""

import os
import pathlib
import re
import signal
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
from tmux_terminal import (COMMAND, EXITED, LOAD_PROMPT, SAVE_PROMPT,  # noqa: E402
                           STATUS_LINE, Failure, Session, expect_equal, session_main,
                           wait_bound, wrapper)

SIGTERM_STATUS = 128 + signal.SIGTERM
RESCUE_NAME = re.compile(r"unsaved-\d{6}-\d{6}\.xml")
MIRA_SAVED = ("<contacts>\n\t<contact>\n\t\t<lastname>Quillfeather</lastname>\n"
              "\t\t<firstname>Mira</firstname>\n\t\t<phone>5550100</phone>\n\t</contact>\n"
              "</contacts>\n")
MIRA_SHOWN = "\nLast Name: Quillfeather\nFirst Name: Mira\nPhone Number: 5550100\n\n"


def add_mira(term):
    term.answer(COMMAND, "a")
    term.answer("Please enter the last name:", "Quillfeather")
    term.answer("Please enter the first name:", "Mira")
    term.answer("Please enter the phone number (no dashes or spaces):", "5550100")
    term.answer("Would you like to enter another attribute? (Y/N)", "n")


def rescued_files(folder):
    return [name for name in os.listdir(folder) if RESCUE_NAME.fullmatch(name)]


def wait_gone(pid):
    deadline = time.monotonic() + wait_bound()
    while (pathlib.Path("/proc") / str(pid)).exists():
        try:
            if (pathlib.Path("/proc") / str(pid) / "stat").read_text().split()[2] == "Z":
                return
        except OSError:
            return
        if time.monotonic() > deadline:
            raise Failure(f"the program ({pid}) still runs")
        time.sleep(0.05)


def loads_back(program, folder, sockets, name):
    """A new session loads `name` and lists Quillfeather, Mira alone."""
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "l")
        term.answer(LOAD_PROMPT, name)
        term.answer("Contacts loaded successfully.\n" + COMMAND, "d")
        expect_equal("the list loaded back", term.wait_for(COMMAND), "\nd\n" + MIRA_SHOWN)
        term.type_line("q")
        status, _ = term.wait_for_exit()
        expect_equal("exit status", status, 0)


def stopped_and_continued(program, folder, sockets):
    if wrapper():
        # Under valgrind the terminal's SIGTSTP never reaches readline's handler, so
        # the program is not stopped at all; the session proves nothing there.
        print("(skipped under TERMINAL_WRAPPER: valgrind does not pass Ctrl-Z's SIGTSTP on)")
        return
    with Session(program, folder, sockets, job_control=True) as term:
        term.wait_for("$")
        term.type_line(term.command_line)
        add_mira(term)
        term.answer(COMMAND, "v")
        term.wait_for(SAVE_PROMPT)
        term.type_text("z1")
        term.wait_for_echo("z1")
        term.keys("C-z")
        if "Stopped" not in term.wait_for("$"):
            raise Failure("the shell does not say that the program stopped")
        term.type_line("fg")
        term.wait_for_line(SAVE_PROMPT + "z1")
        term.type_line("z2.xml")
        term.answer("Contacts saved successfully.\n" + COMMAND, "q")
        term.answer("$", STATUS_LINE)
        term.wait_for(EXITED % 0 + "\n$")
        expect_equal("files", sorted(os.listdir(folder)), ["z1z2.xml"])
        expect_equal("z1z2.xml", (folder / "z1z2.xml").read_text(), MIRA_SAVED)
        screen = term.transcript()
        redrawn = screen[screen.rindex("fg\n"):]
        if not re.search(r"\n" + re.escape(SAVE_PROMPT) + r"z1z2\.xml\n", redrawn):
            raise Failure(f"the prompt and the name are not drawn again after fg:\n{redrawn}")


def window_closed(unsaved):
    def session(program, folder, sockets):
        with Session(program, folder, sockets) as term:
            if unsaved:
                add_mira(term)
            term.wait_for(COMMAND)
            term.wait_for_line_editor()
            pid = term.program_pid()
            term.tmux("kill-pane", "-t", "contacts")
            wait_gone(pid)
        rescued = rescued_files(folder)
        expect_equal("files rescued", len(rescued), 1 if unsaved else 0)
        expect_equal("files", sorted(os.listdir(folder)), sorted(rescued))
        if unsaved:
            expect_equal("the rescued file", (folder / rescued[0]).read_text(), MIRA_SAVED)
            loads_back(program, folder, sockets, rescued[0])
    return session


def terminated(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.answer(COMMAND, "s")
        term.wait_for("Enter the last name of the Contact you wish to find:")
        term.type_text("Qu")
        term.wait_for_echo("Qu")
        os.kill(term.program_pid(), signal.SIGTERM)
        status, shown = term.wait_for_exit()
        expect_equal("exit status", status, SIGTERM_STATUS)
        rescued = rescued_files(folder)
        expect_equal("files", os.listdir(folder), rescued)
        expect_equal("files rescued", len(rescued), 1)
        expect_equal("the screen at the end", shown.split("\n")[:2],
                     ["Qu", f"contacts: unsaved contacts written to {rescued[0]}"])
    loads_back(program, folder, sockets, rescued[0])


def main():
    session_main([
        ("Ctrl-Z and fg at the file name", stopped_and_continued),
        ("window closed, unsaved changes", window_closed(True)),
        ("window closed, nothing unsaved", window_closed(False)),
        ("SIGTERM at the search prompt", terminated),
    ])


if __name__ == "__main__":
    main()
