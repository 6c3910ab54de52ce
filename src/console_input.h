// Console input: the checked line, the single characters of the command loop
// and the questions, and the file name. Every read shares standard input's one
// buffer, and each shows everything printed so far first.
#pragma once

// Line buffer sizes passed to readstring: the text, its newline and the NUL.
constexpr int kNameLineSize = 26;      // names and attribute values: 24 typed characters
constexpr int kPhoneLineSize = 21;     // phone numbers: 19 typed characters
constexpr int kFileNameLineSize = 30;  // the file to load: 28 typed characters

// Reads one checked line of at most `length` - 2 characters, digits refused
// when `numbers` is 0, asking again until one passes. The caller owns the text.
// At the end of input the program ends (see endOfInput) after the caller's
// cleanup: the result is then null.
char* readstring(int length, int numbers);
// Reads one character of standard input, after showing everything printed so far.
int consoleChar();
// Reads the command character of a command line and drops the rest of the
// line; the end of input ends the program.
int readCommand();
// Reads the answer to a yes/no question (see the definition); EOF at the end of input.
int readYesNoAnswer();
// Reads one blank-delimited word of at most `width` characters into `word`;
// false when the input ends before a word.
bool readWord(char* word, int width);
