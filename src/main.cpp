// The program's entry point.
#include "shell.h"

int main() {
    return runShell();
}
