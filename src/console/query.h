// SPDX-License-Identifier: GPL-3.0-or-later
// `contacts --query TEXT FILE`: the e-mail addresses of a contacts file that
// match a text, in the form of mutt's query_command.
#pragma once

constexpr int kNoQuery = -1;  // the command line asks for no query

// Answers the command line when it uses --query: exactly
// `contacts --query TEXT FILE` prints the matching addresses; any other use
// is a usage error. The exit status (0 an address printed, 1 none, 2 a
// usage error or FILE not loaded), or kNoQuery when no --query is given.
int runQueryCommand(int argc, char** argv);
