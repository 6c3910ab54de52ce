// Replacing a file on disk so that it holds either its old bytes or the new ones
// whole, never a mix.
#pragma once

#include <cstdio>

// How a replacement ended.
enum class ReplaceResult {
    kReplaced,    // the new bytes are in place
    kOpenFailed,  // nothing could be opened or created; the target is untouched
    kWriteFailed  // a write, flush, sync, close or rename failed after the open
};

// Writes the file's whole content to `out`; false when a write failed.
using FileWriter = bool (*)(FILE* out, void* context);

// Writes `path` through `write`. A regular file (or a new one) gets the bytes
// through a temporary file beside it that is renamed over it once complete;
// devices and FIFOs are written directly. Prints nothing.
ReplaceResult replaceFile(const char* path, FileWriter write, void* context);
