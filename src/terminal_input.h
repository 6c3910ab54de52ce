// Line editing at a terminal: the prompts, the edited lines that refill the
// console's input, their histories and Tab completion (GNU readline).
#pragma once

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

// Prints `text`, a prompt of `kind`, on standard output; the lines read
// after it are edited with that kind's history and completion.
void printPrompt(int kind, const char* text);
// Prints `text` after the current prompt (a re-enter message), same kind.
void printPromptMore(const char* text);
// Whether console reads are edited lines: standard input and standard output
// are both terminals. Decided at the first call.
bool terminalEditing();
// The next byte of the edited input. An empty buffer is refilled with one
// edited line and its newline; EOF for Ctrl-D on an empty line or the end
// of the terminal's input.
int terminalByte();
// Ends the current line with a newline when the cursor stands after printed
// text (a prompt answered with Ctrl-D); false when it was at a line's start.
bool finishPromptLine();
// Releases the histories and the input buffer.
void releaseTerminalInput();
