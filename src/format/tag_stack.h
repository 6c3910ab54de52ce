// SPDX-License-Identifier: GPL-3.0-or-later
// The tag stack: the names of the markup elements open at the current point of
// a contacts file, innermost on top. It holds the pointers it is given and never
// copies, alters or releases a text.
#pragma once

// One node of the stack.
struct mystack {
    char* data;     // the text pushed, not owned
    mystack* next;  // the node below, null for the bottom one
};
using stack = mystack;

// Empties the stack, releasing its nodes but none of their texts.
void stack_init();
// Puts `next` on top; after "Error allocating memory\n" the stack is unchanged.
void push(char* next);
// As push, and tells whether `next` went on: false after the message.
bool stack_push(char* next);
// Removes the top entry and hands its text back; null when empty.
char* pop();
// The top entry's text, or null when empty.
char* stack_top();
// The number of entries.
int stack_size();
// 1 when the stack is empty, else 0.
int stack_empty();
// Prints the entries, top first, for diagnosis.
void display_stack();
