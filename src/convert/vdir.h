// SPDX-License-Identifier: GPL-3.0-or-later
// The vdir format: a folder of one vCard per `*.vcf` file, as vdirsyncer
// keeps it in step with a CardDAV server. Reading takes every card; writing
// updates the folder in place, leaving each card that still matches a
// contact untouched, byte for byte.
#pragma once

#include "convert/convert.h"
#include "format/contacts_file_reader.h"
#include "format/records.h"

// Reads the cards of `folder` into `batch` (empty at the call), in file-name
// order, as a FolderReader. A field the list cannot hold stays in its card:
// it is counted as kept in the cards, not reported. A file that is not one
// card is reported and left out. The cards read are remembered for
// writeVdirRecord. kRefused after the message of a folder that cannot be
// listed (or of memory run out listing it), kNoMemory after that of memory
// run out reading its cards.
ReadResult readVdir(const char* folder, ContactBatch* batch, ProgressReport progress);
// Writes the name and SHA-256 of each card the last readVdir took to `path`,
// as a save writes; false after "contacts-convert: PATH: ...".
bool writeVdirRecord(const char* path);
// Releases what readVdir remembered.
void releaseVdirRecord();

// Updates `folder` (made when missing) to hold `count` contacts, as a
// FolderWriter: a card equal to a contact stays untouched, every other
// contact gets a new card, and a card of no contact is kept and reported, or
// with `prune` removed when the folder's record holds it unchanged. False
// after the message of the card at which it stopped; the cards written
// before it are complete.
bool writeVdir(const char* folder, Contact* const* contacts, long count, bool prune,
               ProgressReport progress);
// Prints "vdir: C kept, A added, R removed, U not in the list" for the last writeVdir.
void printVdirSummary();
