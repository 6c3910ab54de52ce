// SPDX-License-Identifier: GPL-3.0-or-later
// The contact and attribute records and the heap blocks they are made of.
#include "format/records.h"

#include <cstddef>

#include "format/heap.h"
#include "format/message_sink.h"

Contact* createContact(char* frst, char* lst, char* phn, attribute* data, int num) {
    auto* contact = static_cast<Contact*>(heapAllocate(sizeof(Contact)));
    if (contact == nullptr) {
        reportFormatMessage("Error allocating memory");
        return nullptr;
    }
    *contact = Contact{frst, lst, phn, num, data, nullptr, nullptr};
    return contact;
}

void freeAttributes(attribute* ptr) {
    heapRelease(ptr->name);
    heapRelease(ptr->value);
}

void freeContact(Contact* ptr) {
    if (ptr == nullptr) {
        return;
    }
    heapRelease(ptr->first);
    heapRelease(ptr->last);
    heapRelease(ptr->phone);
    if (ptr->list != nullptr) {
        for (int i = 0; i < ptr->attrsize; ++i) {
            freeAttributes(&ptr->list[i]);
        }
    }
    heapRelease(ptr->list);
    heapRelease(ptr);
}

attribute* attrAlloc(attribute* attr, int size) {
    void* block = heapResize(attr, sizeof(attribute) * static_cast<std::size_t>(size));
    if (block == nullptr) {
        reportFormatMessage("Error allocating memory.");
        return nullptr;
    }
    return static_cast<attribute*>(block);
}

char* strAlloc(char* str, int size) {
    void* block = heapResize(str, static_cast<std::size_t>(size));
    if (block == nullptr) {
        reportFormatMessage("Error Allocating memory");
        return nullptr;
    }
    return static_cast<char*>(block);
}
