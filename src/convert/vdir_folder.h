// SPDX-License-Identifier: GPL-3.0-or-later
// A vdir: a folder holding one vCard per `*.vcf` file. Its card files, each
// read whole into a contact, and the record of the cards that the last read
// of the folder into a list took (`.contacts-sync`).
#pragma once

#include <cstddef>

#include "convert/byte_buffer.h"
#include "convert/sha256.h"
#include "format/records.h"

constexpr std::size_t kUuidSize = 36;  // characters of a UUID's text form
constexpr char kRecordName[] = ".contacts-sync";

// One `*.vcf` file of a folder.
struct CardFile {
    char* name;        // the file's name inside the folder (heap text)
    Contact* contact;  // what reading it gives when it holds one card, else null
    char* uid;         // its UID's text (heap), or null when it has none
    Sha256 digest;     // of the bytes read
    long match;        // the index of the list's contact it matched, or -1
};

// The card files of a folder, in file-name order.
struct CardFolder {
    CardFile* cards;  // heap array of `room` entries, null until the first
    int count;        // entries filled
    int room;         // entries the array has room for
};

// How reading one card file ended.
enum class CardRead {
    kOneCard,     // card->contact holds its contact
    kNotOneCard,  // it could not be read, or holds no card or more than one
    kNoMemory     // memory ran out; the message is printed
};

// Lists the `*.vcf` names directly in `folder` (regular files, or links to
// them) into `cards` (empty at the call), in byte order; false after
// "contacts-convert: FOLDER: cannot be read: REASON".
bool listCardFiles(const char* folder, CardFolder* cards);
// Reads one listed file whole: its digest, its UID and, when it holds one
// card, its contact (reported as the converter reports fields).
CardRead readCardFile(const char* folder, CardFile* card);
// Releases every entry and the array, and leaves `cards` empty.
void releaseCardFolder(CardFolder* cards);
// "FOLDER/NAME" as a heap text; null when memory ran out.
char* cardPath(const char* folder, const char* name);
// Whether two contacts hold the same names, phone and attributes in order.
bool sameContact(const Contact* one, const Contact* other);
// A new random (version 4) UUID in text form; false when no random bytes
// could be read.
bool newUuid(char (&text)[kUuidSize + 1]);
// Flushes the folder's names to disk; false when that failed.
bool syncFolder(const char* folder);

// One card of a record.
struct RecordEntry {
    const char* name;  // the card file's name, NUL-terminated inside the record's text
    const char* hex;   // its digest, kSha256HexSize digits inside the record's text
};

// The record of a folder's cards: name and digest of each, one line each as
// sha256sum prints them ("HEX  NAME"), so `sha256sum -c` checks it.
struct CardRecord {
    ByteBuffer text;       // the record's bytes; the entries point into it
    RecordEntry* entries;  // heap array, in name order
    int count;             // entries
};

// Takes the entries of a record's bytes, which `record` (empty at the call)
// takes over; lines that are not "HEX  NAME" are passed over. False when
// memory ran out.
bool parseCardRecord(ByteBuffer* bytes, CardRecord* record);
// Reads FOLDER/.contacts-sync; a missing or unreadable file is an empty
// record. False when memory ran out.
bool readCardRecord(const char* folder, CardRecord* record);
// Whether the record holds `name` with the digest `digest`.
bool recordHolds(const CardRecord& record, const char* name, const Sha256& digest);
// Releases the record and leaves it empty.
void releaseCardRecord(CardRecord* record);
