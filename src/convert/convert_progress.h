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
// Erases the line if it was shown.
void endProgress();
