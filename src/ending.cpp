#include <cstdio>
#include <cstdlib>

#include "Contact.h"
#include "mystack.h"

void endOfInput() {
    releaseContacts();
    stack_init();
    std::fflush(stdout);
    std::exit(0);
}
