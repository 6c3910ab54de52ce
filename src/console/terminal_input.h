// SPDX-License-Identifier: GPL-3.0-or-later
// Line editing at a terminal: the prompts, the edited lines that refill the
// console's input, their histories and Tab completion (GNU readline).
#pragma once

#include "format/records.h"

// The kinds of prompt. Each has a history of its own (the answers to yes/no
// questions have none); Tab completes at the file-name prompts and, with
// the last names in the list, at the search and remove prompts.
constexpr int kPromptCommand = 0;        // the command line
constexpr int kPromptLastName = 1;       // a last name being entered
constexpr int kPromptFirstName = 2;      // a first name
constexpr int kPromptPhone = 3;          // a phone number
constexpr int kPromptAttributeName = 4;  // an attribute's name
constexpr int kPromptValue = 5;          // an attribute's value
constexpr int kPromptFileName = 6;       // the file to save to or to load
constexpr int kPromptFindName = 7;       // a last name to search or remove: last names' history
constexpr int kPromptAnswer = 8;         // a yes/no answer

// Prints a prompt of `kind`; the lines read after it get that kind's history and completion.
void printPrompt(int kind, const char* text);
// Prints `text` after the current prompt (a re-enter message), of the same kind.
void printPromptMore(const char* text);
// Whether console reads are edited lines: both standard streams are terminals.
bool terminalEditing();
// The next byte of the edited input, refilled with one edited line when empty; EOF at Ctrl-D.
int terminalByte();
// Ends a line left after a prompt (one answered with Ctrl-D); false when there was none.
bool finishPromptLine();
// Notes that the user's Enter, echoed by the terminal itself, ended the line.
void noteLineTyped();
// Drops what is left of the line last edited (a command given up by Ctrl-C).
void dropEditedLine();
// Releases the histories and the input buffer.
void releaseTerminalInput();
// Where Tab at the search and remove prompts finds the last names: a function
// giving the first contact of a list in last-name order, to be followed along
// `next`, or null for none. Without it those prompts complete nothing.
void setLastNameSource(const Contact* (*first)());
