// SPDX-License-Identifier: GPL-3.0-or-later
// One card of a vdir as text: what a card file's bytes read as, decoded as a
// vCard input is, and the bytes a contact's card is written as.
#pragma once

#include <cstddef>

#include "convert/byte_buffer.h"
#include "convert/vcard_writer.h"
#include "format/records.h"

// Reads a card file's bytes, after the pass that decodes a vCard input (a
// card in UTF-16 or UTF-32 reads as one in UTF-8): `*contact` when they hold
// exactly one card, and the text of its first UID into `*uid` (heap); each
// left null when there is none. False when memory ran out.
bool readCardText(const ByteBuffer& bytes, Contact** contact, char** uid);
// Reads `length` bytes as vCard; the contact when they hold exactly one
// card, else null (`*noMemory` set when memory ran out).
Contact* contactOfCard(const char* bytes, std::size_t length, bool* noMemory);
// One contact's card, as the vCard writer writes it in the version set, into
// `out` (emptied first), with the uid attributes `uids` says as UID and the
// others as X-CONTACTS; false when memory ran out.
bool cardBytes(const Contact* contact, UidLines uids, ByteBuffer* out);
