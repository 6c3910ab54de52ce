// SPDX-License-Identifier: GPL-3.0-or-later
// Where the format library's messages go (a refused file, a failed
// allocation). Each is one line, handed over without its newline. They go to
// standard output, where the console's dialogue has them, unless the program
// chooses a sink of its own, as the converter does to keep standard output
// for data.
#pragma once

// Receives one message, without its newline.
using FormatMessageSink = void (*)(const char* message);

// Sends the format library's messages to `sink` from now on; null sends them
// to standard output again.
void setFormatMessageSink(FormatMessageSink sink);
// Reports one message, without its newline, through the chosen sink.
void reportFormatMessage(const char* message);
// Reports `before`, `number` in decimal and `after` as one message.
void reportFormatNumber(const char* before, int number, const char* after);
