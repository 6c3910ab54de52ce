// SPDX-License-Identifier: GPL-3.0-or-later
// Reading vCard 2.1, 3.0 and 4.0 into contacts.
#pragma once

#include <cstdio>

#include "convert/convert.h"
#include "format/contacts_file_reader.h"

// Reads every card of `in` into `batch`, as a FormatReader (see convert.h).
ReadResult readVcards(FILE* in, ContactBatch* batch, ProgressReport progress);
