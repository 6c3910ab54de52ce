// SPDX-License-Identifier: GPL-3.0-or-later
// The records and their memory: what createContact takes over, what
// freeContact releases, the two resizing helpers, and the message each
// allocating operation prints when the heap refuses it, on standard output or
// through the sink a program chooses.
#include "format/records.h"

#include <stdio.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"
#include "format/message_sink.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using RecordsTest = ProgramStateTest;

// Building a contact with three attributes takes eleven blocks: three texts,
// six entry texts, the array and the record, of which createContact itself
// asks for exactly one. The heap seam counts requests but not releases, so the
// releases are checked by the bytes in use returning to where they were (the
// AddressSanitizer build); in the plain build LeakSanitizer and valgrind runs
// of this binary show that nothing stays behind.
TEST_F(RecordsTest, ContactWithThreeAttributesTakesElevenBlocksAndReleasesThemAll) {
    std::size_t before = bytesInUse();
    heapFailAt(0);
    char* first = heapText("Ann");
    char* last = heapText("Adams");
    char* phone = heapText("5551234");
    attribute* list = attrAlloc(nullptr, 3);
    ASSERT_NE(list, nullptr);
    const char* names[] = {"email", "city", "note"};
    const char* values[] = {"ann@example.org", "Leeds", "met at work"};
    for (int i = 0; i < 3; ++i) {
        list[i] = attribute{heapText(names[i]), heapText(values[i])};
    }
    long requestsBeforeCreate = heapRequests();
    Contact* contact = createContact(first, last, phone, list, 3);
    EXPECT_EQ(heapRequests() - requestsBeforeCreate, 1);
    EXPECT_EQ(heapRequests(), 11);
    ASSERT_NE(contact, nullptr);

    // Taken over as they are, not copied; linked to nothing.
    EXPECT_EQ(contact->first, first);
    EXPECT_EQ(contact->last, last);
    EXPECT_EQ(contact->phone, phone);
    EXPECT_EQ(contact->list, list);
    EXPECT_EQ(contact->attrsize, 3);
    EXPECT_EQ(contact->next, nullptr);
    EXPECT_EQ(contact->previous, nullptr);

    freeContact(contact);
    std::size_t after = bytesInUse();
    if (heapFiguresKnown()) {
        EXPECT_EQ(after, before) << "freeContact left blocks behind";
    }
}

TEST_F(RecordsTest, ContactWithoutAttributesHasNoArrayAndReleasesItsFourBlocks) {
    std::size_t before = bytesInUse();
    heapFailAt(0);
    Contact* contact = createContact(heapText("Bob"), heapText("Brown"), heapText("1"), nullptr, 0);
    EXPECT_EQ(heapRequests(), 4);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->attrsize, 0);
    EXPECT_EQ(contact->list, nullptr);
    EXPECT_STREQ(contact->last, "Brown");
    freeContact(contact);
    std::size_t after = bytesInUse();
    if (heapFiguresKnown()) {
        EXPECT_EQ(after, before);
    }
}

// freeContact releases only what the contact owns: a neighbour it is linked
// to, with the same texts in blocks of its own, stays whole and keeps its links.
TEST_F(RecordsTest, FreeContactLeavesALinkedNeighbourAlone) {
    Contact* gone = makeContact("Smith", "Ann", "1", {{"email", "a@x"}});
    Contact* kept = makeContact("Smith", "Ann", "1", {{"email", "a@x"}});
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    gone->next = kept;
    kept->previous = gone;
    freeContact(gone);
    EXPECT_EQ(kept->previous, gone);  // compared, never followed
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_STREQ(kept->last, "Smith");
    EXPECT_STREQ(kept->first, "Ann");
    EXPECT_STREQ(kept->phone, "1");
    ASSERT_EQ(kept->attrsize, 1);
    EXPECT_STREQ(kept->list[0].name, "email");
    EXPECT_STREQ(kept->list[0].value, "a@x");
    kept->previous = nullptr;
    freeContact(kept);
}

TEST_F(RecordsTest, AttributeArrayShrunkFromTwentyFiveToTwoKeepsTheFirstTwoEntries) {
    StdoutCapture output;
    attribute* array = attrAlloc(nullptr, kMaxAttributes);
    ASSERT_NE(array, nullptr);
    if (heapFiguresKnown()) {
        EXPECT_EQ(blockSize(array), sizeof(attribute) * kMaxAttributes);
    }
    char* name0 = heapText("email");
    char* value0 = heapText("a@x");
    char* name1 = heapText("city");
    char* value1 = heapText("Leeds");
    array[0] = attribute{name0, value0};
    array[1] = attribute{name1, value1};
    for (int i = 2; i < kMaxAttributes; ++i) {
        array[i] = attribute{nullptr, nullptr};
    }
    attribute* shrunk = attrAlloc(array, 2);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(output.take(), "");
    if (heapFiguresKnown()) {
        EXPECT_EQ(blockSize(shrunk), sizeof(attribute) * 2);
    }
    EXPECT_EQ(shrunk[0].name, name0);
    EXPECT_EQ(shrunk[0].value, value0);
    EXPECT_EQ(shrunk[1].name, name1);
    EXPECT_EQ(shrunk[1].value, value1);
    EXPECT_STREQ(shrunk[1].value, "Leeds");
    freeAttributes(&shrunk[0]);
    freeAttributes(&shrunk[1]);
    heapRelease(shrunk);
}

TEST_F(RecordsTest, TextBufferShrunkFromTwentySixToSixKeepsAFiveLetterName) {
    StdoutCapture output;
    char* buffer = strAlloc(nullptr, kNameLineSize);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', kNameLineSize);
    std::memcpy(buffer, "Smith", 6);
    char* shrunk = strAlloc(buffer, 6);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(std::memcmp(shrunk, "Smith", 6), 0);
    if (heapFiguresKnown()) {
        EXPECT_EQ(blockSize(shrunk), 6u);
    }
    heapRelease(shrunk);
}

// --- Allocation failures -------------------------------------------------------

// One allocating operation whose only request is made to fail: `run` sets up,
// calls heapFailAt(1), makes the call and checks what it left; the message it
// prints is compared by the test.
struct FailingAllocation {
    const char* operation;
    const char* message;
    std::function<void()> run;
};

const FailingAllocation kFailingAllocations[] = {
    {"createContact", "Error allocating memory\n",
     [] {
         char* first = heapText("Ann");
         char* last = heapText("Adams");
         char* phone = heapText("555");
         attribute* list = attrAlloc(nullptr, 1);
         list[0] = attribute{heapText("email"), heapText("a@x")};
         heapFailAt(1);
         EXPECT_EQ(createContact(first, last, phone, list, 1), nullptr);
         // Everything passed in is still the caller's, whole: releasing it
         // here would be a double release had createContact taken it.
         EXPECT_STREQ(first, "Ann");
         EXPECT_STREQ(last, "Adams");
         EXPECT_STREQ(phone, "555");
         EXPECT_STREQ(list[0].value, "a@x");
         heapRelease(first);
         heapRelease(last);
         heapRelease(phone);
         freeAttributes(&list[0]);
         heapRelease(list);
     }},
    {"attrAlloc from no block", "Error allocating memory.\n",
     [] {
         heapFailAt(1);
         EXPECT_EQ(attrAlloc(nullptr, kMaxAttributes), nullptr);
     }},
    {"attrAlloc shrinking a block", "Error allocating memory.\n",
     [] {
         attribute* array = attrAlloc(nullptr, kMaxAttributes);
         array[0] = attribute{heapText("email"), heapText("a@x")};
         array[1] = attribute{heapText("city"), heapText("Leeds")};
         heapFailAt(1);
         EXPECT_EQ(attrAlloc(array, 2), nullptr);
         // The block passed in is left as it was, at its old size.
         EXPECT_STREQ(array[0].name, "email");
         EXPECT_STREQ(array[1].value, "Leeds");
         if (heapFiguresKnown()) {
             EXPECT_EQ(blockSize(array), sizeof(attribute) * kMaxAttributes);
         }
         freeAttributes(&array[0]);
         freeAttributes(&array[1]);
         heapRelease(array);
     }},
    {"strAlloc from no block", "Error Allocating memory\n",
     [] {
         heapFailAt(1);
         EXPECT_EQ(strAlloc(nullptr, kNameLineSize), nullptr);
     }},
    {"freadstring's block", "Error Allocating memory\n",
     [] {
         // The text is read whole; the '<' after it is still the stream's next byte.
         char text[] = "abc<def";
         FILE* file = fmemopen(text, sizeof text - 1, "r");
         ASSERT_NE(file, nullptr);
         heapFailAt(1);
         EXPECT_EQ(freadstring(kFileTextSize, file), nullptr);
         EXPECT_EQ(std::fgetc(file), '<');
         std::fclose(file);
     }},
    {"strAlloc shrinking a block", "Error Allocating memory\n",
     [] {
         char* buffer = strAlloc(nullptr, kNameLineSize);
         std::memcpy(buffer, "Smith", 6);
         heapFailAt(1);
         EXPECT_EQ(strAlloc(buffer, 6), nullptr);
         EXPECT_STREQ(buffer, "Smith");
         if (heapFiguresKnown()) {
             EXPECT_EQ(blockSize(buffer), static_cast<std::size_t>(kNameLineSize));
         }
         heapRelease(buffer);
     }},
    {"newContact's record", "Error allocating memory\n",
     [] {
         const std::string input = "Smith\nAnn\n555\nN\n";
         feedStdin(input);
         heapFailAt(1);
         EXPECT_EQ(newContact(), nullptr);
         // Without its record the entry asks nothing and reads nothing.
         EXPECT_EQ(restOfStdin(), input);
     }},
};

TEST_F(RecordsTest, EachAllocatingOperationPrintsItsOwnMessageWhenItsRequestFails) {
    for (const FailingAllocation& failing : kFailingAllocations) {
        SCOPED_TRACE(failing.operation);
        std::string printed;
        {
            StdoutCapture output;
            failing.run();
            EXPECT_EQ(heapRequests(), 1) << "the failed request should be the call's only one";
            printed = output.take();
        }
        EXPECT_EQ(printed, failing.message);
        heapFailAt(0);
    }
}

// What a chosen sink was sent, each message on a line of its own.
std::string sentToSink;

void collectMessage(const char* message) {
    sentToSink += message;
    sentToSink += '|';
}

// Sends the format library's messages to collectMessage while it lives.
struct CollectingSink {
    CollectingSink() {
        sentToSink.clear();
        setFormatMessageSink(collectMessage);
    }
    ~CollectingSink() { setFormatMessageSink(nullptr); }
    CollectingSink(const CollectingSink&) = delete;
    CollectingSink& operator=(const CollectingSink&) = delete;
};

// A program that keeps standard output for data chooses where the format
// library's messages go: each reaches its sink whole, without its newline,
// and nothing reaches standard output; without a sink they are printed there.
TEST_F(RecordsTest, AChosenSinkTakesTheMessagesStandardOutputWouldHave) {
    struct SinkCase {
        const char* operation;
        const char* sent;  // what the sink is sent
        std::function<void()> run;
    };
    const SinkCase kCases[] = {
        {"createContact", "Error allocating memory|",
         [] { EXPECT_EQ(createContact(nullptr, nullptr, nullptr, nullptr, 0), nullptr); }},
        {"attrAlloc", "Error allocating memory.|",
         [] { EXPECT_EQ(attrAlloc(nullptr, kMaxAttributes), nullptr); }},
        {"strAlloc", "Error Allocating memory|",
         [] { EXPECT_EQ(strAlloc(nullptr, kNameLineSize), nullptr); }},
        {"freadstring over its limit", "Error. Character limit 25.|",
         [] {
             char text[] = "abcdefghijklmnopqrstuvwxyz<";
             FILE* file = fmemopen(text, sizeof text - 1, "r");
             ASSERT_NE(file, nullptr);
             heapFailAt(0);
             EXPECT_EQ(freadstring(kFileTextSize, file), nullptr);
             std::fclose(file);
         }},
        {"push", "Error allocating memory|",
         [] {
             char name[] = "contact";
             push(name);
             EXPECT_EQ(stack_size(), 0);
         }},
    };
    for (const SinkCase& row : kCases) {
        SCOPED_TRACE(row.operation);
        std::string printed;
        {
            CollectingSink sink;
            StdoutCapture output;
            heapFailAt(1);
            row.run();
            heapFailAt(0);
            printed = output.take();
            EXPECT_EQ(sentToSink, row.sent);
        }
        EXPECT_EQ(printed, "");
    }
    StdoutCapture output;
    heapFailAt(1);
    EXPECT_EQ(strAlloc(nullptr, kNameLineSize), nullptr);
    heapFailAt(0);
    EXPECT_EQ(output.take(), "Error Allocating memory\n") << "the sink put back";
}

// Without its 25-entry working array the entry still asks for the three
// fields but asks no attribute question; the contact has no attributes.
TEST_F(RecordsTest, EntryWithoutItsWorkingArrayTakesTheFieldsAndNoAttributes) {
    feedStdin("Smith\nAnn\n5551234\nY\n");
    std::string printed;
    Contact* contact = nullptr;
    {
        StdoutCapture output;
        heapFailAt(2);  // the record, then the array
        contact = newContact();
        printed = output.take();
    }
    EXPECT_EQ(printed,
              "Error allocating memory.\n"
              "Please enter a Contact to add:\n"
              "Please enter the last name:\n"
              "Please enter the first name:\n"
              "Please enter the phone number (no dashes or spaces):\n");
    ASSERT_NE(contact, nullptr);
    EXPECT_STREQ(contact->last, "Smith");
    EXPECT_STREQ(contact->first, "Ann");
    EXPECT_STREQ(contact->phone, "5551234");
    EXPECT_EQ(contact->attrsize, 0);
    EXPECT_EQ(contact->list, nullptr);
    EXPECT_EQ(restOfStdin(), "Y\n");
    freeContact(contact);
}

}  // namespace
