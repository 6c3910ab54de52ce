#include "mystack.h"

#include <cstdio>

#include "heap.h"

namespace {

// The one tag stack of the program; only the operations below change it.
stack* top = nullptr;  // topmost node, null when the stack is empty
int size = 0;          // number of nodes in the chain from `top`

}  // namespace

void stack_init() {
    while (top != nullptr) {
        stack* below = top->next;
        heapRelease(top);
        top = below;
    }
    size = 0;
}

void push(char* next) {
    auto* node = static_cast<stack*>(heapAllocate(sizeof(stack)));
    if (node == nullptr) {
        std::printf("Error allocating memory\n");
        return;
    }
    node->data = next;
    node->next = top;
    top = node;
    ++size;
}

char* pop() {
    if (top == nullptr) {
        return nullptr;
    }
    stack* node = top;
    char* text = node->data;
    top = node->next;
    heapRelease(node);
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
