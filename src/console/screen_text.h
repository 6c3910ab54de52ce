// SPDX-License-Identifier: GPL-3.0-or-later
// Texts as a terminal shows them: a contact file's bytes are data, never
// commands to the terminal (a title, a cleared screen).
#pragma once

#include <cstddef>

// Whether standard output is a terminal, decided once for the run. Only
// there are control bytes shown as '?'; through pipes and files every byte
// stays as it is.
bool screenOutput();
// How many bytes the `length` bytes of `text` take once shown: each C0
// control byte but tab and newline, DEL, and each UTF-8 C1 control (C2 80
// to C2 9F) become one '?'.
std::size_t shownLength(const char* text, std::size_t length);
// Copies the `length` bytes of `text` as shown to `at`, which has room for
// shownLength of them; the copy's end.
char* copyShown(char* at, const char* text, std::size_t length);
