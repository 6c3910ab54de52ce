// SPDX-License-Identifier: GPL-3.0-or-later
// Where the format library's messages go: standard output, or the sink the
// program chose.
#include "format/message_sink.h"

#include <cstdio>

namespace {

// The chosen sink, null for standard output; set by setFormatMessageSink.
FormatMessageSink chosenSink = nullptr;

// The longest message with a number: its text, the number and the NUL.
constexpr int kNumberMessageSize = 128;

}  // namespace

void setFormatMessageSink(FormatMessageSink sink) {
    chosenSink = sink;
}

void reportFormatMessage(const char* message) {
    if (chosenSink != nullptr) {
        chosenSink(message);
        return;
    }
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
}

void reportFormatNumber(const char* before, int number, const char* after) {
    char message[kNumberMessageSize];
    std::snprintf(message, sizeof message, "%s%d%s", before, number, after);
    reportFormatMessage(message);
}
