// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping unsaved contacts when a signal ends the program: a closed window,
// SIGTERM or a broken standard output.
#pragma once

// Writes the whole list to a new file unsaved-YYMMDD-HHMMSS.xml (local time;
// -2, -3 ... before .xml when the name is taken) in the current folder, else
// in $HOME, never over an existing file, and says on standard error where it
// went or that it could not be written; true when written.
bool rescueUnsavedContacts();
