#include "shell.h"

int main() {
    return runShell();
}
