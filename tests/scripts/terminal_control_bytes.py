#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Control bytes of a contacts file reach a terminal as '?', and a pipe unchanged.

A loaded last name holds ESC ] 0 ; ... BEL ESC [ 2 J, which a terminal would take as
"retitle the window" and "clear the screen"; other texts hold DEL, a UTF-8 C1 control
(C2 9B, the one-byte CSI) and a tab. At a terminal (tmux), the display, the search
result and Tab's listing of file names show each such control byte (a C1 control's two
bytes together) as one '?', keep the tab, and the pane's title stays as it was. Through
pipes, the same session prints every byte as the file holds it.
"""

import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "support"))
import dialogue  # noqa: E402
from tmux_terminal import (COMMAND, LOAD_PROMPT, Failure, Session,  # noqa: E402
                           expect_equal, session_main)

HOSTILE = b"\x1b]0;pwned\x07\x1b[2JEvil"
FIXTURE = (b"<contacts>\n"
           b"\t<contact>\n\t\t<lastname>" + HOSTILE + b"</lastname>\n"
           b"\t\t<firstname>Del\x7fete</firstname>\n\t\t<phone>555</phone>\n\t</contact>\n"
           b"\t<contact>\n\t\t<lastname>Plain</lastname>\n\t\t<firstname>C\xc2\x9bone</firstname>\n"
           b"\t\t<phone>1</phone>\n\t\t<note>a\tb\x01c</note>\n\t</contact>\n"
           b"</contacts>\n")
EVIL_SHOWN = "\nLast Name: ?]0;pwned??[2JEvil\nFirst Name: Del?ete\nPhone Number: 555\n"
PLAIN_SHOWN = ("\nLast Name: Plain\nFirst Name: C?one\nPhone Number: 1\n"
               + "note: a\tb?c".expandtabs(8) + "\n")
EVIL_BYTES = (b"\nLast Name: " + HOSTILE + b"\nFirst Name: Del\x7fete\nPhone Number: 555\n")
PLAIN_BYTES = b"\nLast Name: Plain\nFirst Name: C\xc2\x9bone\nPhone Number: 1\nnote: a\tb\x01c\n"
SEARCH_PROMPT = "Enter the last name of the Contact you wish to find:"
FILE_NAMES = [b"ctl\x1b[2J.xml", b"ctl\x07.xml", b"ctl\xc2\x9bx.xml"]


def at_a_terminal(program, folder, sockets):
    (folder / "hostile.xml").write_bytes(FIXTURE)
    for name in FILE_NAMES:
        (folder / os.fsdecode(name)).write_bytes(b"")
    with Session(program, folder, sockets) as term:
        title = term.tmux("display-message", "-p", "-t", "contacts", "#{pane_title}")
        term.answer(COMMAND, "l")
        term.answer(LOAD_PROMPT, "hostile.xml")
        term.answer("Contacts loaded successfully.\n" + COMMAND, "d")
        expect_equal("the listing", term.wait_for(COMMAND),
                     "\nd\n" + EVIL_SHOWN + PLAIN_SHOWN + "\n")
        term.answer("", "s")
        term.answer(SEARCH_PROMPT, "Plain")
        expect_equal("the search", term.wait_for(COMMAND),
                     "Plain\nContact found:\n" + PLAIN_SHOWN)
        term.answer("", "l")
        term.wait_for(LOAD_PROMPT)
        term.type_text("ctl")
        term.keys("Tab", "Tab")
        listed = term.wait_for(LOAD_PROMPT + "ctl")
        expect_equal("the candidates", sorted(listed.split()),
                     ["ctl", "ctl?.xml", "ctl?[2J.xml", "ctl?x.xml"])
        term.keys("C-u")
        term.type_line("nothing.xml")
        term.answer("Error in opening/reading file\n" + COMMAND, "q")
        status, _ = term.wait_for_exit()
        expect_equal("exit status", status, 0)
        expect_equal("the pane's title",
                     term.tmux("display-message", "-p", "-t", "contacts", "#{pane_title}"), title)


def through_pipes(program, folder, sockets):
    del sockets
    (folder / "hostile.xml").write_bytes(FIXTURE)
    done = subprocess.run([program], input=b"l\nhostile.xml\nd\ns\nPlain\nq\n",
                          capture_output=True, cwd=folder, timeout=20,
                          env={"PATH": os.environ.get("PATH", ""), "LC_ALL": "C"})
    prompt = dialogue.COMMAND_PROMPT
    expected = (dialogue.MENU + prompt + b"Please enter a file name to load contacts from:"
                b"Contacts loaded successfully.\n" + prompt + EVIL_BYTES + PLAIN_BYTES + b"\n"
                + prompt + SEARCH_PROMPT.encode() + b"Contact found:\n" + PLAIN_BYTES + prompt)
    if done.stdout != expected or done.returncode != 0:
        raise Failure(f"status {done.returncode}, output\n{done.stdout!r}\ninstead of\n"
                      f"{expected!r}")


def main():
    session_main([("at a terminal", at_a_terminal), ("through pipes", through_pipes)])


if __name__ == "__main__":
    main()
