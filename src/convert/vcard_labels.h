// SPDX-License-Identifier: GPL-3.0-or-later
// Apple's labels of grouped vCard lines: each grouped property and the
// X-ABLabel line of its group.
#pragma once

#include "convert/vcard_card.h"

// Finds each grouped line's X-ABLabel (Apple's label of its group's
// property), after gatherFacts; false when memory ran out.
bool linkLabels(CardReading& card);
