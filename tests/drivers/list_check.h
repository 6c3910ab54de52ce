// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the contact list's invariants and a plain dump of its contents,
// shared by the allocation-failure driver and the fuzz targets.
#pragma once

#include <cstdio>
#include <cstring>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "format/records.h"

namespace listcheck {

// Walks the list from its first contact and reports the first broken
// invariant to `report`: the links agree both ways, last names ascend as
// strcmp orders them, every contact's fields are set and its attribute array
// matches its count, findContact gives the first contact of each last-name
// group, and contactCount() is the walk's length. True when all hold.
inline bool listHolds(std::FILE* report) {
    int limit = contactCount();
    if (limit < 0) {
        std::fprintf(report, "list check: negative count %d\n", limit);
        return false;
    }
    Contact* first = editHead(nullptr, kHeadGet);
    if (first != nullptr && first->previous != nullptr) {
        std::fprintf(report, "list check: the first contact has a predecessor\n");
        return false;
    }
    int walked = 0;
    Contact* before = nullptr;
    for (Contact* contact = first; contact != nullptr; contact = contact->next) {
        if (++walked > limit) {
            std::fprintf(report, "list check: the walk is longer than contactCount() %d\n", limit);
            return false;
        }
        if (contact->previous != before) {
            std::fprintf(report, "list check: contact %d: previous does not name its predecessor\n",
                         walked);
            return false;
        }
        if (contact->last == nullptr || contact->first == nullptr || contact->phone == nullptr) {
            std::fprintf(report, "list check: contact %d: a field is null\n", walked);
            return false;
        }
        if (contact->attrsize < 0 || contact->attrsize > kMaxAttributes ||
            (contact->attrsize == 0) != (contact->list == nullptr)) {
            std::fprintf(report, "list check: contact %d: %d attributes, array %p\n", walked,
                         contact->attrsize, static_cast<void*>(contact->list));
            return false;
        }
        for (int i = 0; i < contact->attrsize; ++i) {
            if (contact->list[i].name == nullptr || contact->list[i].value == nullptr) {
                std::fprintf(report, "list check: contact %d: attribute %d is not whole\n", walked,
                             i);
                return false;
            }
        }
        bool startsGroup = before == nullptr || std::strcmp(before->last, contact->last) != 0;
        if (before != nullptr && std::strcmp(before->last, contact->last) > 0) {
            std::fprintf(report, "list check: contact %d: \"%s\" after \"%s\"\n", walked,
                         contact->last, before->last);
            return false;
        }
        if (startsGroup && findContact(contact->last) != contact) {
            std::fprintf(report,
                         "list check: contact %d: findContact(\"%s\") is not the first of its "
                         "name\n",
                         walked, contact->last);
            return false;
        }
        before = contact;
    }
    if (walked != limit) {
        std::fprintf(report, "list check: walked %d contacts, contactCount() is %d\n", walked,
                     limit);
        return false;
    }
    return true;
}

// Writes every contact in list order, one line each: last, first and phone,
// then each attribute as name=value, separated by tabs.
inline void dumpList(std::FILE* out) {
    for (Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next) {
        std::fprintf(out, "%s\t%s\t%s", contact->last, contact->first, contact->phone);
        for (int i = 0; i < contact->attrsize; ++i) {
            std::fprintf(out, "\t%s=%s", contact->list[i].name, contact->list[i].value);
        }
        std::fprintf(out, "\n");
    }
}

}  // namespace listcheck
