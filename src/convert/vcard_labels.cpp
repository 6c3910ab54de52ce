// SPDX-License-Identifier: GPL-3.0-or-later
// Apple's labels of grouped vCard lines: each grouped property and the
// X-ABLabel line of its group.
#include "convert/vcard_labels.h"

#include <algorithm>
#include <cstddef>

#include "convert/convert.h"
#include "format/heap.h"

namespace {

// Orders grouped lines by group, in ASCII case, labels first within one.
struct GroupOrder {
    const CardReading* card;

    // Labels come first in a group so that linkLabels, in one pass, knows the label before it
    // meets the lines it belongs to. The index breaks ties: std::sort keeps no order among equals,
    // and the earliest label must stay in front.
    bool operator()(int a, int b) const {
        const PropertyView& x = card->lines[a].facts.view;
        const PropertyView& y = card->lines[b].facts.view;
        int order = compareGroups(x, y);
        if (order != 0) {
            return order < 0;
        }
        bool labelA = card->lines[a].facts.kind == PropertyKind::kLabel;
        bool labelB = card->lines[b].facts.kind == PropertyKind::kLabel;
        return labelA != labelB ? labelA : a < b;
    }

    static int compareGroups(const PropertyView& x, const PropertyView& y) {
        std::size_t common = x.groupLength < y.groupLength ? x.groupLength : y.groupLength;
        for (std::size_t i = 0; i < common; ++i) {
            char p = lowerAscii(x.group[i]);  // groups are told apart in either case
            char q = lowerAscii(y.group[i]);
            if (p != q) {
                return p < q ? -1 : 1;
            }
        }
        // With equal common bytes the shorter group goes first, so item1 sorts before item10 and
        // the two stay separate groups.
        return x.groupLength == y.groupLength ? 0 : x.groupLength < y.groupLength ? -1 : 1;
    }
};

}  // namespace

// Sorts the indices of the grouped lines, not the lines themselves, so a group's members need not
// be adjacent in the card. Lines left unlinked keep the -1 and false that keepLine gave them.
bool linkLabels(CardReading& card) {
    int grouped = 0;
    for (int i = 0; i < card.count; ++i) {
        // The property test comes first because gatherFacts sets no facts for other lines.
        grouped += card.lines[i].property && card.lines[i].facts.view.groupLength > 0 ? 1 : 0;
    }
    if (grouped < 2) {
        return true;  // most cards: nothing to link
    }
    auto* order = static_cast<int*>(heapAllocate(sizeof(int) * static_cast<std::size_t>(grouped)));
    if (order == nullptr) {
        reportMessage("Error allocating memory");
        return false;
    }
    int at = 0;
    for (int i = 0; i < card.count; ++i) {
        if (card.lines[i].property && card.lines[i].facts.view.groupLength > 0) {
            order[at++] = i;
        }
    }
    GroupOrder less{&card};
    std::sort(order, order + grouped, less);
    int label = -1;
    for (int k = 0; k < grouped; ++k) {
        CardLine& line = card.lines[order[k]];
        bool sameGroup = k > 0 && GroupOrder::compareGroups(card.lines[order[k - 1]].facts.view,
                                                            line.facts.view) == 0;
        if (!sameGroup) {
            label = -1;
        }
        if (line.facts.kind == PropertyKind::kLabel) {
            // Later labels of the group are passed over and stay unlinked, with labelling false.
            label = label < 0 ? order[k] : label;  // the first label of a group counts
            continue;
        }
        line.label = label;
        if (label >= 0) {
            card.lines[label].labelling = true;
        }
    }
    heapRelease(order);
    return true;
}
