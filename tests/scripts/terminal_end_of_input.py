#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ctrl-D and Ctrl-C on a real terminal, in tmux.

How a session is driven: support/tmux_terminal.py. Ctrl-D on an empty line quits as Q
does, after abandoning the command under way; within a line it deletes the character
under the cursor. Each session checks the screen after it: the quit question, or the
shell's line after the program's end, starts a line of its own (a newline comes first
when the cursor stood after a prompt), and the exit status.

- At the command prompt without unsaved changes: the program ends at once.
- At the command prompt after an add: the quit question; Y ends and saves nothing.
- Mid-entry with no change before the add: ends at once, the contact not added.
- Mid-entry after an earlier add (Ctrl-D first deletes within the last name): the
  quit question; N saves the earlier contact only.
- At the remove prompt after a load only: a newline, then the end (load is no change).
- At the search prompt after an add: a newline, then the quit question; Ctrl-D at the
  question: a newline, then the end, nothing saved.
- At the save's file name after N: a newline, then the end, nothing saved.
- N with a save that fails: back at the command prompt, the changes kept.
"""

import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
from tmux_terminal import (COMMAND, QUIT_QUESTION, SAVE_PROMPT, LOAD_PROMPT,  # noqa: E402
                           Session, expect_equal, session_main)

LAST_NAME = "Please enter the last name:"
FIRST_NAME = "Please enter the first name:"
PHONE = "Please enter the phone number (no dashes or spaces):"
ATTRIBUTE_QUESTION = "Would you like to enter another attribute? (Y/N)"
SEARCH_PROMPT = "Enter the last name of the Contact you wish to find:"
REMOVE_PROMPT = "Enter the last name of the Contact you wish to remove:"
MIRA_SAVED = (
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Quillfeather</lastname>\n"
    "\t\t<firstname>Mira</firstname>\n"
    "\t\t<phone>5550100</phone>\n"
    "\t</contact>\n"
    "</contacts>\n"
)


def add_mira(term):
    term.answer(COMMAND, "a")
    term.answer(LAST_NAME, "Quillfeather")
    term.answer(FIRST_NAME, "Mira")
    term.answer(PHONE, "5550100")
    term.answer(ATTRIBUTE_QUESTION, "n")


def expect_end(term, folder, last, files=()):
    """The program ended with status 0, showing `last` after the last prompt matched,
    and left only `files` in its folder."""
    status, shown = term.wait_for_exit()
    expect_equal("exit status", status, 0)
    expect_equal("the screen at the end", shown, last)
    expect_equal("files left", sorted(os.listdir(folder)), sorted(files))


def at_command_prompt_unchanged(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        term.wait_for(COMMAND)
        term.keys("C-d")
        expect_end(term, folder, "")


def at_command_prompt_after_add(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.wait_for(COMMAND)
        term.keys("C-d")
        expect_equal("before the quit question", term.answer(QUIT_QUESTION, "Y"), "\n")
        expect_end(term, folder, "Y")


def mid_entry_unchanged(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "a")
        term.answer(LAST_NAME, "Smith")
        term.wait_for(FIRST_NAME)
        term.keys("C-d")
        expect_end(term, folder, "")


def mid_entry_after_add(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.answer(COMMAND, "a")
        term.wait_for(LAST_NAME)
        term.type_text("Smitth")
        term.wait_for_line("Smitth")
        term.keys("Left", "Left", "C-d")  # deletes the t under the cursor
        term.wait_for_line("Smith")
        term.keys("Enter")
        term.wait_for(FIRST_NAME)
        term.keys("C-d")
        expect_equal("before the quit question", term.answer(QUIT_QUESTION, "N"), "\n")
        term.answer(SAVE_PROMPT, "saved.xml")
        expect_end(term, folder, "saved.xml\nContacts saved successfully.\nContacts saved. Exiting",
                   ["saved.xml"])
        expect_equal("saved.xml", (folder / "saved.xml").read_text(), MIRA_SAVED)


def at_remove_prompt_after_load(program, folder, sockets):
    (folder / "mira.xml").write_text(MIRA_SAVED)
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "l")
        term.answer(LOAD_PROMPT, "mira.xml")
        term.answer(COMMAND, "r")
        term.wait_for(REMOVE_PROMPT)
        term.keys("C-d")
        expect_end(term, folder, "", ["mira.xml"])


def at_search_prompt_then_question(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.answer(COMMAND, "s")
        term.wait_for(SEARCH_PROMPT)
        term.keys("C-d")
        expect_equal("before the quit question", term.wait_for(QUIT_QUESTION), "\n")
        term.keys("C-d")
        expect_end(term, folder, "")


def at_file_name_after_no(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.wait_for(COMMAND)
        term.keys("C-d")
        term.answer(QUIT_QUESTION, "n")
        term.wait_for(SAVE_PROMPT)
        term.keys("C-d")
        expect_end(term, folder, "")


def failed_save_after_no(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        add_mira(term)
        term.wait_for(COMMAND)
        term.keys("C-d")
        term.answer(QUIT_QUESTION, "n")
        term.answer(SAVE_PROMPT, "nowhere/saved.xml")
        expect_equal("after the failed save", term.answer(COMMAND, "q"),
                     "nowhere/saved.xml\nError opening/creating file.\n")
        term.answer(QUIT_QUESTION, "y")
        expect_end(term, folder, "y")


def main():
    session_main([
        ("command prompt, no change", at_command_prompt_unchanged),
        ("command prompt after an add", at_command_prompt_after_add),
        ("mid-entry, no change before", mid_entry_unchanged),
        ("mid-entry after an add", mid_entry_after_add),
        ("remove prompt after a load", at_remove_prompt_after_load),
        ("search prompt, then the quit question", at_search_prompt_then_question),
        ("file name after N", at_file_name_after_no),
        ("failed save after N", failed_save_after_no),
    ])


if __name__ == "__main__":
    main()
