// Writing the contacts file.
#pragma once

#include <cstdio>

#include "records.h"

// Asks for a file name and writes the whole list there; 1 when the file was
// written and closed whole, 0 after an error message.
int saveContacts();
// Writes the element of one contact to an open file.
void printContact(Contact* temp, FILE* ptr);
