// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on disk so that it holds either its old bytes or the new ones
// whole, never a mix.
#pragma once

#include <cstdio>

// How a replacement ended.
enum class ReplaceResult {
    kReplaced,    // the new bytes are in place
    kOpenFailed,  // the target or a temporary file beside it could not be opened or
                  // created; the target is untouched
    kWriteFailed  // a write, flush, sync, close or rename failed after the open; a
                  // replaced file is untouched and the temporary file removed
};

// Writes the file's whole content to `out`; false when a write failed.
using FileWriter = bool (*)(FILE* out, void* context);

// Writes `path` through `write`; prints nothing. A regular file (or a new one)
// gets the bytes only through a complete temporary file in its folder, renamed
// over it, keeping its mode and, where the caller may set them, its owner and
// group; a symbolic link's target is replaced, the link kept. Devices and FIFOs
// are written directly, a FIFO only when a process reads it. SIGPIPE is ignored
// while writing, so a reader that goes away is a failed write; SIGINT, SIGQUIT,
// SIGHUP and SIGTERM wait while a temporary file exists.
ReplaceResult replaceFile(const char* path, FileWriter write, void* context);
