// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's progress line on a terminal's standard error.
#pragma once

#include <cstdio>

// Starts timing a conversion; `input` (may be null) gives the share read
// when it is a regular file. Nothing shows unless standard error is a terminal.
void beginProgress(FILE* input);
// Counts the contacts converted so far; after the first second the line is
// redrawn a few times a second.
void showProgress(long contacts);
// From now on the line counts contacts written, of `total`.
void progressWriting(long total);
// Says the input is read from `stream` now (after the pass that decodes it):
// the share read is shown only while that is still the input itself.
void progressReadingFrom(FILE* stream);
// Erases the line if it was shown.
void endProgress();
