// Ending the program at the end of standard input.
#include "program_end.h"

#include <cstdio>
#include <cstdlib>

#include "contact_list.h"
#include "tag_stack.h"

void endOfInput() {
    releaseContacts();
    stack_init();
    std::fflush(stdout);
    std::exit(0);
}
