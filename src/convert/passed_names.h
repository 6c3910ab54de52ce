// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute names found to read back, remembered so that a name that
// comes again in every row or card is checked once.
#pragma once

#include <cstddef>

// Whether `name` has passed namePasses before: it then holds no NUL, is at
// most kTagNameLimit bytes and reads back.
bool namePassedBefore(const char* name, std::size_t length);
// Whether `name`, of no NUL and at most kTagNameLimit bytes, may name an
// attribute (attributeNameReadsBack); remembered when it may.
bool namePasses(const char* name, std::size_t length);
