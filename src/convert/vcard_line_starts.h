// SPDX-License-Identifier: GPL-3.0-or-later
// The starts of the vCard lines being written: a property's name and
// parameters up to the ':' before its value ("EMAIL;TYPE=work:",
// "X-CONTACTS;NAME=\"manager\":"), and the table of the starts one call of
// the writer has made for its attributes' names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/vocabulary.h"

// The parameters of one property: its types, whether it is the preferred
// one, and the attribute's exact name when it differs from the property's.
struct Parameters {
    const char* types;          // types joined by ','; null for none
    std::size_t typesLength;    // bytes of `types`
    bool preferred;             // the main phone
    const char* nameParameter;  // "X-CONTACTS-NAME", or X-CONTACTS's "NAME"
    const char* exactName;      // the attribute's exact name; null for none
    std::size_t nameLength;     // bytes of `exactName`
};

// The parameters of the main phone with types `types` (null for none).
Parameters phoneParameters(const char* types);
// Makes the start of `property` with `params` in `version` into `start`
// (kBlockSize bytes): "NAME;params:"; its length. A byte of the exact name
// that begins no UTF-8 character is reported, as the line writer does.
std::size_t makeStart(char* start, const char* property, const Parameters& params,
                      VcardVersion version);
// Makes the start of an attribute named `name` (`length` bytes) into
// `start` (kBlockSize bytes), as makeStart; its length. Sets `property` to
// the property it is written as, null for X-CONTACTS; a uid is written as
// UID when `uidAsProperty`.
std::size_t makeAttributeStart(char* start, const char* name, std::size_t length,
                               VcardVersion version, bool uidAsProperty,
                               const PropertyName*& property);

constexpr std::size_t kKnownNameBytes = 32;   // longest name kept
constexpr std::size_t kKnownStartBytes = 96;  // longest start kept
constexpr unsigned kKnownNameBits = 6;
constexpr std::size_t kKnownNames = std::size_t{1} << kKnownNameBits;  // slots of the table

// A name's key: its length and its first and last 8 bytes (4 and 4 for a
// name of 4 to 7 bytes, the bytes themselves in `head` for a shorter one).
struct NameKey {
    std::uint64_t head;  // the first bytes
    std::uint64_t tail;  // the last bytes
    std::size_t length;  // bytes of the name; 0 for a free slot
};

// A name whose start was made.
struct KnownName {
    char name[kKnownNameBytes];    // the name's bytes
    NameKey key;                   // the name's key; its length 0 for a free slot
    char start[kKnownStartBytes];  // "NAME;params:", as written at a line's start
    std::size_t startLength;       // bytes of `start`
    const PropertyName* property;  // the property; null for X-CONTACTS
};

// The starts one call of the writer has made: its names' and, made when the
// call begins, the main phone's without types.
struct KnownNames {
    VcardVersion version;               // the version written
    bool uidAsProperty;                 // a uid written as UID
    KnownName slots[kKnownNames];       // the names, by their keys' hash
    char phoneStart[kKnownStartBytes];  // "TEL;PREF=1:" and the like
    std::size_t phoneStartLength;       // bytes of `phoneStart`
};

// Begins `known` for a call of the writer in `version`; no name is known yet.
void beginKnownNames(KnownNames& known, VcardVersion version, bool uidAsProperty);
// The table's entry for `name`, kept now when it can be; null when it is not
// kept. Sets `length` to the name's.
const KnownName* knownName(KnownNames& known, const char* name, std::size_t& length);
