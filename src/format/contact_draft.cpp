// SPDX-License-Identifier: GPL-3.0-or-later
// A contact being built, and the one place where it becomes a Contact.
#include "format/contact_draft.h"

#include <cstring>

#include "format/heap.h"

void abandonDraft(ContactDraft* draft) {
    for (char*& field : draft->fields) {
        heapRelease(field);
        field = nullptr;
    }
    for (int i = 0; i < draft->attrcount; ++i) {
        freeAttributes(&draft->attrs[i]);
    }
    draft->attrcount = 0;
}

Contact* finishDraft(ContactDraft* draft) {
    for (char*& field : draft->fields) {
        if (field == nullptr) {
            field = strAlloc(nullptr, 1);
            if (field == nullptr) {
                abandonDraft(draft);
                return nullptr;
            }
            field[0] = '\0';
        }
    }
    attribute* attrs = nullptr;
    if (draft->attrcount > 0) {
        attrs = attrAlloc(nullptr, draft->attrcount);
        if (attrs == nullptr) {
            abandonDraft(draft);
            return nullptr;
        }
        std::memcpy(attrs, draft->attrs,
                    sizeof(attribute) * static_cast<std::size_t>(draft->attrcount));
    }
    Contact* contact = createContact(draft->fields[kFirstNameField], draft->fields[kLastNameField],
                                     draft->fields[kPhoneField], attrs, draft->attrcount);
    if (contact == nullptr) {
        heapRelease(attrs);
        abandonDraft(draft);
        return nullptr;
    }
    for (char*& field : draft->fields) {
        field = nullptr;  // the contact's now
    }
    draft->attrcount = 0;
    return contact;
}
