// SPDX-License-Identifier: GPL-3.0-or-later
// The heap's noted releases handed over to the lists.
#include "format/heap_release_notes.h"

// Empties the notes through `join`, reading the grains from `recent` while the count fits there
// and scanning the unlisted bits from `first` to below `end` once it does not.
void takeReleaseNotes(ReleaseNotes* notes, const BlockMap& map, void (*join)(std::size_t grain)) {
    if (notes->count <= kRecentReleases) {
        for (std::size_t i = 0; i < notes->count; ++i) {
            blockMapClearUnlisted(map, notes->recent[i]);
            join(notes->recent[i]);
        }
    } else {
        for (std::size_t grain = blockMapNextUnlisted(map, notes->first, notes->end);
             grain < notes->end; grain = blockMapNextUnlisted(map, grain + 1, notes->end)) {
            blockMapClearUnlisted(map, grain);
            join(grain);
        }
    }
    notes->count = 0;
    // With `first` above `end` the range is empty.
    notes->first = SIZE_MAX;
    notes->end = 0;
}
