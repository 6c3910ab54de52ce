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

// Reads one checked line of at most `length` - 2 characters, digits refused
// when `numbers` is 0, asking again until one passes. The caller owns the text.
// At the end of input the program ends (see endOfInput) after the caller's
// cleanup: the result is then null.
char* readstring(int length, int numbers);
// Reads one byte of standard input, after showing everything printed so far:
// every read of the console goes through here.
int consoleChar();
// Drops standard input up to and including the next newline; false when the
// input ends first.
bool skipRestOfLine();
// Reads the command character of a command line and drops the rest of the
// line; the end of input ends the program.
int readCommand();
// Reads the answer to a yes/no question (see the definition); EOF at the end of input.
int readYesNoAnswer();
// Reads a file name's line into `name` (kFileNameSize bytes), trimmed of
// white space at both ends, asking again while it is too long; false when the
// input ends before a name.
bool readFileName(char* name, int emptyLines);
