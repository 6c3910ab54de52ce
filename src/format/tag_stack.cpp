// SPDX-License-Identifier: GPL-3.0-or-later
// The tag stack of the contacts file reader.
#include "format/tag_stack.h"

#include <cstdio>

#include "format/heap.h"
#include "format/message_sink.h"

namespace {

// The one tag stack of the program; only the operations below change it.
stack* top = nullptr;    // topmost node, null when the stack is empty
int size = 0;            // number of nodes in the chain from `top`
stack* spare = nullptr;  // popped nodes kept for the next pushes

// A loader pushes and pops several names per contact: popped nodes are kept
// on a spare chain, so that a long file costs no allocation per tag.

// Puts `node` on top, holding `next`.
void putOnTop(stack* node, char* next) {
    node->data = next;
    node->next = top;
    top = node;
    ++size;
}

// A push with no spare node: a new one is allocated. Kept out of stack_push,
// whose path with a spare node then makes no call and saves no register.
__attribute__((noinline)) bool pushNewNode(char* next) {
    auto* node = static_cast<stack*>(heapAllocate(sizeof(stack)));
    if (node == nullptr) {
        reportFormatMessage("Error allocating memory");
        return false;
    }
    putOnTop(node, next);
    return true;
}

void releaseChain(stack* node) {
    while (node != nullptr) {
        stack* below = node->next;
        heapRelease(node);
        node = below;
    }
}

}  // namespace

void stack_init() {
    releaseChain(top);
    releaseChain(spare);
    top = nullptr;
    spare = nullptr;
    size = 0;
}

void push(char* next) {
    stack_push(next);
}

bool stack_push(char* next) {
    if (spare == nullptr) {
        return pushNewNode(next);
    }
    stack* node = spare;
    spare = node->next;
    putOnTop(node, next);
    return true;
}

char* pop() {
    if (top == nullptr) {
        return nullptr;
    }
    stack* node = top;
    char* text = node->data;
    top = node->next;
    node->next = spare;
    spare = node;
    --size;
    return text;
}

char* stack_top() {
    return top == nullptr ? nullptr : top->data;
}

int stack_size() {
    return size;
}

int stack_empty() {
    return top == nullptr ? 1 : 0;
}

void display_stack() {
    if (top == nullptr) {
        std::printf("Stack empty.\n");
        return;
    }
    std::printf("top: %s\n", top->data);
    int number = 0;
    for (stack* node = top->next; node != nullptr; node = node->next) {
        std::printf("%d: %s\n", number++, node->data);
    }
}
