// SPDX-License-Identifier: GPL-3.0-or-later
// The grouping of a batch of contacts by last name, for the list's batch add.
#pragma once

#include "format/records.h"

// Writes the batch over in last-name order, the contacts of each last name
// in the batch's order and linked among themselves in it (each one's `next`
// the one after it, whose `previous` is it), the ends of each name's run left
// unlinked. `*lengths` gets each run's length in order, a block for
// heapRelease, and `*groupCount` their number. False, the batch's entries as
// they were and its contacts' links meaning nothing, when there is no memory
// for the grouping.
bool groupByLastName(Contact** contacts, int count, int** lengths, int* groupCount);
