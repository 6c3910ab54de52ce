// SPDX-License-Identifier: GPL-3.0-or-later
// The file a load reads, opened so that a session signal (Ctrl-C at a
// terminal, a closed window, SIGTERM) stops the load wherever it waits.
#pragma once

#include <cstdio>

// Opens `filename` for reading, as fopen(filename, "r") would, except that
// a FIFO's open does not wait for a writer and every read first waits for
// data with the session's signals watched: when one comes, the read fails
// and the stream reports a read error, as for a faulty file. Null when the
// file cannot be opened. One load source is open at a time; fclose closes it.
FILE* openLoadSource(const char* filename);
// The descriptor of the load source open now, -1 when none is.
int loadSourceDescriptor();
