#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Line editing, history and Tab completion on a real terminal, in tmux.

How a session is driven: support/tmux_terminal.py. Each edit waits until the screen shows
the line as edited so far, so the keys are never typed ahead of the program.

- A last name typed with two typos, mended with Left, Backspace and Ctrl-A: the screen
  shows the mended line after the prompt and the listing shows the contact as mended.
- A tab typed into an attribute value stays in the value: listed and saved as typed.
- Up at the command prompt recalls the previous command line, not an answer typed at
  another prompt; Up at the search prompt recalls the last name typed at the add.
- Tab at the load prompt completes a file name in a folder, one after "~/" (which
  becomes the home folder's name) and lists two candidates that share a prefix; Tab at the search prompt completes a last name from the list.
- The dialogue reads the edited lines as it reads a pipe: only the first character of
  an answer's line counts, and "abY" at the quit question gives two messages.
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
from tmux_terminal import (COMMAND, LOAD_PROMPT, QUIT_QUESTION, SAVE_PROMPT, Session,  # noqa: E402
                           expect_equal, session_main)

ATTRIBUTE_QUESTION = "Would you like to enter another attribute? (Y/N)"
SEARCH_PROMPT = "Enter the last name of the Contact you wish to find:"
SMITH_SAVED = (
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Smith</lastname>\n"
    "\t\t<firstname>Ann</firstname>\n"
    "\t\t<phone>555</phone>\n"
    "\t\t<note>a\tb</note>\n"
    "\t</contact>\n"
    "</contacts>\n"
)
FIXTURE = (
    "<contacts>\n"
    "\t<contact>\n"
    "\t\t<lastname>Quillfeather</lastname>\n"
    "\t\t<firstname>Mira</firstname>\n"
    "\t\t<phone>5550100</phone>\n"
    "\t</contact>\n"
    "</contacts>\n"
)
EMPTY_LIST = "<contacts>\n</contacts>\n"


def editing_and_history(program, folder, sockets):
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "a")
        term.wait_for("Please enter the last name:")
        # "mtth": back over one t and rub it out, put the i in, then the S at the front.
        term.type_text("mtth")
        term.wait_for_line("mtth")
        term.keys("Left", "Left", "BSpace")
        term.type_text("i")
        term.wait_for_line("mith")
        term.keys("C-a")
        term.type_text("S")
        term.wait_for_line("Smith")
        term.keys("Enter")
        term.answer("Please enter the first name:", "Ann")
        term.answer("Please enter the phone number (no dashes or spaces):", "555")
        term.answer(ATTRIBUTE_QUESTION, "y")
        term.answer("Enter the attribute name:", "note")
        term.wait_for("Enter the attribute value:")
        term.type_text("a")
        term.keys("Tab")
        term.type_text("b")
        term.wait_for_line("a\tb".expandtabs(8))
        term.keys("Enter")
        term.answer(ATTRIBUTE_QUESTION, "n")

        # Up brings back "a", the last command line, not "n" or the value.
        term.wait_for(COMMAND)
        term.keys("Up")
        term.wait_for_line("a")
        term.keys("BSpace")
        term.type_line("d")
        listing = term.wait_for(COMMAND)
        expect_equal("the listing", listing,
                     "\n\nLast Name: Smith\nFirst Name: Ann\nPhone Number: 555\n"
                     + "note: a\tb".expandtabs(8) + "\n\n")
        term.keys("Up", "Up")
        term.wait_for_line("a")  # "d", then "a" before it
        term.keys("C-u")
        term.type_line("s")
        term.wait_for(SEARCH_PROMPT)
        term.keys("Up")
        term.wait_for_line(SEARCH_PROMPT + "Smith")
        term.keys("Enter")
        found = term.wait_for(COMMAND)
        expect_equal("the search", found.split("\n")[:3], ["", "Contact found:", ""])
        term.answer("", "v")
        term.answer(SAVE_PROMPT, "smith.xml")
        term.answer("Contacts saved successfully.\n" + COMMAND, "q")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last, "\nq")
        expect_equal("smith.xml", (folder / "smith.xml").read_text(), SMITH_SAVED)


def completion(program, folder, sockets):
    (folder / "book").mkdir()
    (folder / "book" / "quill.xml").write_text(FIXTURE)
    (folder / "friends.xml").write_text(EMPTY_LIST)
    (folder / "fresh.xml").write_text(EMPTY_LIST)
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "l")
        term.wait_for(LOAD_PROMPT)
        term.type_text("bo")
        term.keys("Tab")
        term.wait_for_line(LOAD_PROMPT + "book/")
        term.type_text("q")
        term.keys("Tab")
        term.wait_for_line(LOAD_PROMPT + "book/quill.xml")
        term.keys("Enter")
        term.wait_for("\nContacts loaded successfully.\n" + COMMAND)

        # "~" becomes the home folder's own name, which the program can open.
        term.type_line("L")
        term.wait_for(LOAD_PROMPT)
        term.type_text("~/frie")
        term.keys("Tab")
        term.wait_for_line(LOAD_PROMPT + str(folder) + "/friends.xml")
        term.keys("C-u")
        term.wait_for_line(LOAD_PROMPT)

        # Two files begin with "fr": the second Tab lists both, and the prompt and the
        # line come back below the list.
        term.type_text("fr")
        term.keys("Tab", "Tab")
        listed = term.wait_for(LOAD_PROMPT + "fr")
        expect_equal("the candidates", listed, "fr\nfresh.xml    friends.xml\n")
        term.type_text("i")
        term.keys("Tab")
        term.wait_for_line(LOAD_PROMPT + "friends.xml")
        term.keys("Enter")
        term.wait_for("\nContacts loaded successfully.\n" + COMMAND)

        term.type_line("s")
        term.wait_for(SEARCH_PROMPT)
        term.type_text("Qu")
        term.keys("Tab")
        term.wait_for_line(SEARCH_PROMPT + "Quillfeather")
        print("--- the screen after completing a last name:\n" + term.screen() + "\n---")
        term.keys("Enter")
        found = term.wait_for(COMMAND)
        expect_equal("the search", found,
                     "\nContact found:\n\nLast Name: Quillfeather\nFirst Name: Mira\n"
                     "Phone Number: 5550100\n")
        term.type_line("q")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last, "\nq")


def dialogue_as_through_a_pipe(program, folder, sockets):
    """The edited line reaches the dialogue as the same bytes a pipe would give."""
    with Session(program, folder, sockets) as term:
        term.answer(COMMAND, "a")
        term.answer("Please enter the last name:", "Smith")
        term.answer("Please enter the first name:", "Ann")
        term.answer("Please enter the phone number (no dashes or spaces):", "555")
        # "x y": the answer is x, the rest of its line is dropped.
        term.answer(ATTRIBUTE_QUESTION, "x y")
        term.answer(COMMAND, "q")
        # "abY": a message for a and for b, then Y quits.
        term.answer(QUIT_QUESTION, "abY")
        status, last = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the end of the session", last,
                     "abY\nInvalid choice. Try again:Invalid choice. Try again:")


def main():
    session_main([("editing and history", editing_and_history),
                  ("completion", completion),
                  ("dialogue as through a pipe", dialogue_as_through_a_pipe)])


if __name__ == "__main__":
    main()
