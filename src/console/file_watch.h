// SPDX-License-Identifier: GPL-3.0-or-later
// The files this run loaded or saved, kept by the place a save would replace,
// so that a save notices another program's change to one of them.
#pragma once

#include <cstdio>

#include "format/file_replace.h"

// Keeps the file just opened as descriptor `fd` for a load from `filename`;
// a file that is no regular one drops what was kept for its place.
void keepLoadedFile(const char* filename, int fd);
// Keeps `written`, what a save to `filename` put in place; an identity that
// is not regular (a device or FIFO written directly) drops the place.
void keepSavedFile(const char* filename, const FileIdentity& written);
// Whether `filename` leads to a kept place whose file is now missing or
// differs from the one kept; false for a place never loaded or saved.
bool keptFileChanged(const char* filename);
