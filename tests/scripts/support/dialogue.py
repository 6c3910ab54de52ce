# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's fixed texts that several test scripts expect, as bytes."""

MENU = (
    b"Choice\t\t Action\n"
    b"------\t\t ------\n"
    b"A\t\t Add Contact\n"
    b"D\t\t Display Contact List\n"
    b"V\t\t Save Contacts\n"
    b"L\t\t Load Contacts\n"
    b"R\t\t Remove Contact\n"
    b"S\t\t Search Contacts\n"
    b"Q\t\t Quit\n"
    b"? \t\t Display Help\n\n"
)
COMMAND_PROMPT = b"What action would you like to perform?\n"
