// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 (FIPS 180-4) of a run of bytes, for the record of the cards a
// folder held when it was last read.
#pragma once

#include <cstddef>

constexpr std::size_t kSha256Size = 32;                  // bytes of a digest
constexpr std::size_t kSha256HexSize = 2 * kSha256Size;  // its hexadecimal digits

// The digest of `length` bytes.
struct Sha256 {
    unsigned char bytes[kSha256Size];  // the digest, most significant byte first
};

// Computes the digest of `length` bytes (which may be null when empty).
Sha256 sha256Of(const char* bytes, std::size_t length);
// Writes the digest as kSha256HexSize lower-case hexadecimal digits and a NUL.
void sha256Hex(const Sha256& digest, char (&hex)[kSha256HexSize + 1]);
