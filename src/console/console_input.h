// SPDX-License-Identifier: GPL-3.0-or-later
// Console input: the checked line, the single characters of the command loop
// and the questions, and the file name. Every read shares standard input's one
// buffer, and each shows everything printed so far first.
#pragma once

#include "format/contacts_file_vocabulary.h"

// readstring's `numbers` argument: whether the text may hold digits.
constexpr int kDigitsRefused = 0;  // names and attribute names
constexpr int kDigitsAllowed = 1;  // phone numbers and attribute values

// Line buffer sizes passed to readstring: the text, its newline and the NUL.
// What is typed reads back: a typed attribute name becomes an element's name.
constexpr int kNameLineSize = kTagNameLimit + 2;  // names and attribute values: 24 typed characters
constexpr int kPhoneLineSize = kPhoneLimit + 2;   // phone numbers: 19 typed characters

// File names, read by readFileName: at most 29 bytes once trimmed, and the NUL.
constexpr int kFileNameLength = 29;
constexpr int kFileNameSize = kFileNameLength + 1;
// What readFileName does with an empty line or one of only white space.
constexpr int kSkipEmptyLines = 0;  // pass over it and wait for a name (the save)
constexpr int kTakeEmptyLine = 1;   // take it as the empty name (the load)

// Why the reads give no more input (see inputStopped).
constexpr int kInputOpen = 0;       // they do
constexpr int kInputEnded = 1;      // standard input ended (Ctrl-D at a terminal)
constexpr int kInputCancelled = 2;  // a signal stopped a read (Ctrl-C, a hang-up ...)

// Reads one checked line of at most `length` - 2 characters, digits refused
// when `numbers` is 0, asking again until one passes. The caller owns the text.
// Null when the reads stopped (or no buffer could be had, which stops them as
// the end of input does): the caller releases what it holds and returns.
char* readstring(int length, int numbers);
// Reads one byte of standard input, after showing everything printed so far:
// every read of the console goes through here. EOF when the reads stop:
// from then on every read gives EOF at once, until resumeInput.
int consoleChar();
// kInputOpen, or why the reads stopped: the command loop looks here once a
// command returns, every caller below having given up and released its part.
int inputStopped();
// Stops the reads as the end of input does.
void stopInput();
// Lets the reads go on once the command loop has dealt with their stop; the
// rest of an edited line is dropped.
void resumeInput();
// Drops standard input up to and including the next newline; false when the
// input ends first.
bool skipRestOfLine();
// Reads the command character of a command line and drops the rest of the
// line; EOF when the reads stop.
int readCommand();
// Reads the answer to a yes/no question (see the definition); EOF when the reads stop.
int readYesNoAnswer();
// Reads a file name's line into `name` (kFileNameSize bytes), trimmed of
// white space at both ends, asking again while it is too long; false when the
// reads stop before a name.
bool readFileName(char* name, int emptyLines);
