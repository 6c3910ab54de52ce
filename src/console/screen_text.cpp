// SPDX-License-Identifier: GPL-3.0-or-later
// The control bytes a terminal would obey, each shown as one '?'.
#include "console/screen_text.h"

#include <unistd.h>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kC1Lead = 0xc2;   // UTF-8's first byte of U+0080 to U+00BF
constexpr unsigned char kC1First = 0x80;  // the second byte of U+0080
constexpr unsigned char kC1Last = 0x9f;   // the second byte of U+009F
constexpr char kShownControl = '?';

// Whether standard output is a terminal: -1 before the first look; written
// by screenOutput.
int screen = -1;

bool isControl(unsigned char c) {
    return (c < kFirstPrintable && c != '\t' && c != '\n') || c == kDelete;
}

// How many bytes at `text` (of `left`) form one UTF-8 C1 control: 2, or 0.
std::size_t c1Length(const char* text, std::size_t left) {
    if (left < 2 || static_cast<unsigned char>(text[0]) != kC1Lead) {
        return 0;
    }
    auto second = static_cast<unsigned char>(text[1]);
    return second >= kC1First && second <= kC1Last ? 2 : 0;
}

}  // namespace

bool screenOutput() {
    if (screen < 0) {
        screen = isatty(STDOUT_FILENO) != 0 ? 1 : 0;
    }
    return screen == 1;
}

std::size_t shownLength(const char* text, std::size_t length) {
    std::size_t shown = 0;
    for (std::size_t i = 0; i < length; ++shown) {
        std::size_t c1 = c1Length(text + i, length - i);
        i += c1 != 0 ? c1 : 1;
    }
    return shown;
}

char* copyShown(char* at, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        std::size_t c1 = c1Length(text + i, length - i);
        if (c1 != 0) {
            *at++ = kShownControl;
            i += c1;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i++]);
        *at++ = isControl(c) ? kShownControl : static_cast<char>(c);
    }
    return at;
}
