// SPDX-License-Identifier: GPL-3.0-or-later
// The heap's released arena blocks that are on no list yet. A release only
// notes its block, a bit in the map and a few counts here; the noted blocks
// join the lists of their sizes when a request finds its list empty, so that
// the release of a whole list at quit writes into none of its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/heap_block_map.h"

constexpr std::size_t kRecentReleases = 256;  // released blocks remembered one by one

struct ReleaseNotes {
    std::size_t count = 0;         // blocks noted
    std::size_t first = SIZE_MAX;  // the lowest and past the highest grain of them
    std::size_t end = 0;
    std::uint32_t recent[kRecentReleases] = {};  // the grains of the first of them, while they fit
};

// Notes the released block at `grain`, inline: a release's common path.
inline void noteRelease(ReleaseNotes& notes, const BlockMap& map, std::size_t grain) {
    blockMapSetUnlisted(map, grain);
    if (notes.count < kRecentReleases) {
        notes.recent[notes.count] = static_cast<std::uint32_t>(grain);
    }
    ++notes.count;
    // Branches, which a release in memory order always guesses, where selects
    // wrote both bounds back at every release.
    if (grain < notes.first) {
        notes.first = grain;
    }
    if (grain >= notes.end) {
        notes.end = grain + 1;
    }
}

// Takes every noted block off the map's notes and hands its grain to `join`,
// then forgets them all: the ones remembered one by one, or, when more were
// noted, every block the map notes between the lowest and the highest.
void takeReleaseNotes(ReleaseNotes* notes, const BlockMap& map, void (*join)(std::size_t grain));
