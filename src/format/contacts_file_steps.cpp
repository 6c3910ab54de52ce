// SPDX-License-Identifier: GPL-3.0-or-later
// The reading steps' paths for a name or a text that reaches past what the
// stream's buffer holds: a byte at a time, by the same rules as the inline
// paths of contacts_file_steps.h.
#include "format/contacts_file_steps.h"

namespace contactsfile {

void reportTagNameLimit() {
    reportFormatNumber("Parsing Error. Tag name limit ", kTagNameLimit, " characters");
}

void reportTextLimit(int limit) {
    reportFormatNumber("Error. Character limit ", limit - 1, ".");
}

TagName readTagNameByBytes(StreamSpan& span, char* spill, int taken, int most) {
    for (int length = 0; length < most; ++length) {
        int c = takeByte(span);
        if (c == '>' && length >= taken) {
            return {spill, length};
        }
        if (c == EOF) {
            reportFileEnd(span.stream);
            return {nullptr, -1};
        }
        spill[length] = static_cast<char>(c);
    }
    reportTagNameLimit();
    return {nullptr, -1};
}

char* readTextByBytes(StreamSpan& span, int limit, bool* ended) {
    char text[kFileTextSize];
    int stored = 0;
    for (;;) {
        int c = takeByte(span);
        if (c == '<') {
            *ended = true;
            return keepText(text, stored);
        }
        if (c == EOF) {
            reportFileEnd(span.stream);
            return nullptr;
        }
        if (stored == limit - 1) {
            reportTextLimit(limit);
            return nullptr;
        }
        text[stored++] = static_cast<char>(c);
    }
}

}  // namespace contactsfile
