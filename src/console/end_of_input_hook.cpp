// SPDX-License-Identifier: GPL-3.0-or-later
// The hook that the end of standard input runs before the program ends.
#include "console/end_of_input_hook.h"

namespace {

void (*endOfInputHook)() = nullptr;  // written by setEndOfInputHook

}  // namespace

void setEndOfInputHook(void (*hook)()) {
    endOfInputHook = hook;
}

void runEndOfInputHook() {
    if (endOfInputHook != nullptr) {
        endOfInputHook();
    }
}
