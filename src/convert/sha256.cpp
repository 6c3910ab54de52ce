// SPDX-License-Identifier: GPL-3.0-or-later
// SHA-256 as FIPS 180-4 gives it: 64-byte blocks, the message padded with a
// one bit, zeros and its length in bits.
#include "convert/sha256.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 64;    // bytes of one block
constexpr std::size_t kLengthSize = 8;    // bytes of the bit length at the end
constexpr int kRounds = 64;               // rounds of one block
constexpr int kStateWords = 8;            // words of the hash state
constexpr unsigned char kPadByte = 0x80;  // the one bit after the message
constexpr int kByteBits = 8;
constexpr int kWordBytes = 4;
constexpr int kWordBits = 32;
constexpr int kBlockWords = 16;  // words of one block, the schedule's first words
constexpr int kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0f;

// The rotations (and, for the small ones, the last one a shift) of the four
// sigma functions of FIPS 180-4, 4.1.2.
struct Sigma {
    int first;   // rotation
    int second;  // rotation
    int third;   // rotation, or for a small sigma the right shift
};
constexpr Sigma kBigSigma0{2, 13, 22};
constexpr Sigma kBigSigma1{6, 11, 25};
constexpr Sigma kSmallSigma0{7, 18, 3};
constexpr Sigma kSmallSigma1{17, 19, 10};
// The working variables a to h, as the standard names them.
constexpr int kWorkA = 0;
constexpr int kWorkB = 1;
constexpr int kWorkC = 2;
constexpr int kWorkE = 4;
constexpr int kWorkF = 5;
constexpr int kWorkG = 6;
constexpr int kWorkH = 7;
// How far back the schedule's later words take their inputs.
constexpr int kEarlyTap = 15;
constexpr int kMiddleTap = 7;
constexpr int kLateTap = 2;

constexpr std::uint32_t kRoundConstants[kRounds] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kInitialState[kStateWords] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

std::uint32_t rotateRight(std::uint32_t word, int bits) {
    return (word >> bits) | (word << (kWordBits - bits));
}

std::uint32_t bigSigma(std::uint32_t word, const Sigma& sigma) {
    return rotateRight(word, sigma.first) ^ rotateRight(word, sigma.second) ^
           rotateRight(word, sigma.third);
}

std::uint32_t smallSigma(std::uint32_t word, const Sigma& sigma) {
    return rotateRight(word, sigma.first) ^ rotateRight(word, sigma.second) ^ (word >> sigma.third);
}

std::uint32_t bigEndianWord(const unsigned char* bytes) {
    std::uint32_t word = 0;
    for (int i = 0; i < kWordBytes; ++i) {
        word = (word << kByteBits) | bytes[i];
    }
    return word;
}

// Mixes one block into the state.
void mixBlock(std::uint32_t (&state)[kStateWords], const unsigned char* block) {
    std::uint32_t schedule[kRounds];
    for (int i = 0; i < kBlockWords; ++i) {
        schedule[i] = bigEndianWord(block + static_cast<std::size_t>(i) * kWordBytes);
    }
    for (int i = kBlockWords; i < kRounds; ++i) {
        schedule[i] = schedule[i - kBlockWords] +
                      smallSigma(schedule[i - kEarlyTap], kSmallSigma0) + schedule[i - kMiddleTap] +
                      smallSigma(schedule[i - kLateTap], kSmallSigma1);
    }
    std::uint32_t work[kStateWords];
    std::memcpy(work, state, sizeof work);
    for (int i = 0; i < kRounds; ++i) {
        std::uint32_t a = work[kWorkA];
        std::uint32_t e = work[kWorkE];
        std::uint32_t choice = (e & work[kWorkF]) ^ (~e & work[kWorkG]);
        std::uint32_t first =
            work[kWorkH] + bigSigma(e, kBigSigma1) + choice + kRoundConstants[i] + schedule[i];
        std::uint32_t majority =
            (a & work[kWorkB]) ^ (a & work[kWorkC]) ^ (work[kWorkB] & work[kWorkC]);
        // Each word moves one place on (h falls off), then e and a take the sums.
        std::memmove(work + 1, work, sizeof(std::uint32_t) * (kStateWords - 1));
        work[kWorkE] += first;
        work[kWorkA] = first + bigSigma(a, kBigSigma0) + majority;
    }
    for (int i = 0; i < kStateWords; ++i) {
        state[i] += work[i];
    }
}

}  // namespace

Sha256 sha256Of(const char* bytes, std::size_t length) {
    std::uint32_t state[kStateWords];
    std::memcpy(state, kInitialState, sizeof state);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t whole = length - length % kBlockSize;
    for (std::size_t offset = 0; offset < whole; offset += kBlockSize) {
        mixBlock(state, data + offset);
    }
    // The tail, the pad byte and the length fill one block or two.
    unsigned char tail[2 * kBlockSize] = {};
    std::size_t rest = length - whole;
    if (rest > 0) {
        std::memcpy(tail, data + whole, rest);
    }
    tail[rest] = kPadByte;
    std::size_t tailSize = rest + 1 + kLengthSize <= kBlockSize ? kBlockSize : 2 * kBlockSize;
    std::uint64_t bits = static_cast<std::uint64_t>(length) * kByteBits;
    for (std::size_t i = 0; i < kLengthSize; ++i) {
        tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (kByteBits * i));
    }
    for (std::size_t offset = 0; offset < tailSize; offset += kBlockSize) {
        mixBlock(state, tail + offset);
    }
    Sha256 digest{};
    for (int i = 0; i < kStateWords; ++i) {
        for (int j = 0; j < kWordBytes; ++j) {
            digest.bytes[i * kWordBytes + j] =
                static_cast<unsigned char>(state[i] >> (kByteBits * (kWordBytes - 1 - j)));
        }
    }
    return digest;
}

void sha256Hex(const Sha256& digest, char (&hex)[kSha256HexSize + 1]) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < kSha256Size; ++i) {
        hex[2 * i] = kDigits[digest.bytes[i] >> kNibbleBits];
        hex[2 * i + 1] = kDigits[digest.bytes[i] & kNibbleMask];
    }
    hex[kSha256HexSize] = '\0';
}
