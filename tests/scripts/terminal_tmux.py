#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the program on a real terminal, in tmux, the way a person at the keyboard would.

How a session is driven: support/tmux_terminal.py.

The first session shows the menu at start, adds a contact with an attribute, displays
it, saves it (file checked byte for byte), loads a second file, displays both, removes
one and quits: the quit question refuses a wrong answer, and N saves before the program
ends with status 0 (as the shell that started it reports). The second session answers
the quit question with Y: the program ends with status 0 and writes nothing.
"""

import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
from tmux_terminal import (COMMAND, MENU, QUIT_QUESTION, Session,  # noqa: E402
                           expect_equal, session_main)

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
    with Session(program, folder, sockets) as term:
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


def quit_without_saving(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "a")
        add_mira(term)
        term.answer(COMMAND, "Q")
        term.answer(QUIT_QUESTION, "Y")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last, "Y")
        expect_equal("files left", os.listdir(folder), [])


def main():
    session_main([("full session", full_session), ("quit without saving", quit_without_saving)])


if __name__ == "__main__":
    main()
