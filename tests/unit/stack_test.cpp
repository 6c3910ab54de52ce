// SPDX-License-Identifier: GPL-3.0-or-later
// The tag stack: its operations, what it prints, and a push that cannot have
// its node.
#include <string>
#include <vector>

#include "format/heap.h"
#include "format/tag_stack.h"
#include "test_support.h"

namespace {

using StackTest = ProgramStateTest;

char kContacts[] = "contacts";
char kContact[] = "contact";
char kLastname[] = "lastname";

TEST_F(StackTest, EmptyStackGivesNullAndSizeZero) {
    EXPECT_EQ(pop(), nullptr);
    EXPECT_EQ(stack_top(), nullptr);
    EXPECT_EQ(stack_size(), 0);
    EXPECT_EQ(stack_empty(), 1);
}

TEST_F(StackTest, TheVeryPointerPushedComesBack) {
    char* text = heapText("lastname");
    push(text);
    EXPECT_EQ(stack_empty(), 0);
    EXPECT_EQ(stack_top(), text);
    EXPECT_EQ(pop(), text);
    EXPECT_EQ(stack_empty(), 1);
    heapRelease(text);
}

TEST_F(StackTest, ThreePushesAndOnePopLeaveTwoWithTheSecondOnTop) {
    push(kContacts);
    push(kContact);
    push(kLastname);
    EXPECT_EQ(stack_size(), 3);
    EXPECT_EQ(pop(), kLastname);
    EXPECT_EQ(stack_size(), 2);
    EXPECT_EQ(stack_top(), kContact);
    EXPECT_EQ(pop(), kContact);
    EXPECT_EQ(pop(), kContacts);
    EXPECT_EQ(pop(), nullptr);
    EXPECT_EQ(stack_size(), 0);
}

// stack_init releases nodes, never texts: the texts below are released here
// afterwards, which the sanitizer build would report as a double release had
// stack_init released them, and reading them first would be a use after release.
TEST_F(StackTest, InitEmptiesTheStackAndLeavesTheTextsToTheirOwners) {
    std::vector<char*> texts = {heapText("contacts"), heapText("contact"), heapText("phone")};
    for (char* text : texts) {
        push(text);
    }
    stack_init();
    EXPECT_EQ(stack_empty(), 1);
    EXPECT_EQ(stack_size(), 0);
    EXPECT_EQ(stack_top(), nullptr);
    EXPECT_EQ(pop(), nullptr);
    EXPECT_STREQ(texts[0], "contacts");
    EXPECT_STREQ(texts[1], "contact");
    EXPECT_STREQ(texts[2], "phone");
    for (char* text : texts) {
        heapRelease(text);
    }
    push(kContacts);  // usable again
    EXPECT_EQ(stack_size(), 1);
    EXPECT_EQ(stack_top(), kContacts);
}

TEST_F(StackTest, DisplayListsTopThenNumberedEntriesBelow) {
    struct DisplayCase {
        std::vector<char*> pushed;  // bottom first
        std::string printed;
    };
    const DisplayCase cases[] = {
        {{}, "Stack empty.\n"},
        {{kContacts}, "top: contacts\n"},
        {{kContacts, kContact, kLastname}, "top: lastname\n0: contact\n1: contacts\n"},
    };
    for (const DisplayCase& row : cases) {
        SCOPED_TRACE(row.printed);
        stack_init();
        for (char* text : row.pushed) {
            push(text);
        }
        EXPECT_EQ(printedBy(display_stack), row.printed);
        EXPECT_EQ(stack_size(), static_cast<int>(row.pushed.size())) << "display changes nothing";
    }
}

TEST_F(StackTest, PushWithoutANodePrintsTheMessageAndLeavesTheStackUnchanged) {
    push(kContacts);
    push(kContact);
    std::string printed;
    {
        StdoutCapture output;
        heapFailAt(1);
        push(kLastname);
        printed = output.take();
    }
    EXPECT_EQ(heapRequests(), 1);
    heapFailAt(0);
    EXPECT_EQ(printed, "Error allocating memory\n");
    EXPECT_EQ(stack_size(), 2);
    EXPECT_EQ(stack_empty(), 0);
    EXPECT_EQ(stack_top(), kContact);
    EXPECT_EQ(pop(), kContact);
    EXPECT_EQ(pop(), kContacts);
    EXPECT_EQ(pop(), nullptr);
    EXPECT_EQ(stack_size(), 0);
}

// The result is what tells a refused push from one that took: after pushing
// the very text already on top, neither the top nor the text can.
TEST_F(StackTest, StackPushTellsWhetherTheTextWentOn) {
    push(kContact);
    std::string printed;
    bool refused = true;
    {
        StdoutCapture output;
        heapFailAt(1);
        refused = !stack_push(kContact);
        printed = output.take();
    }
    heapFailAt(0);
    EXPECT_TRUE(refused);
    EXPECT_EQ(printed, "Error allocating memory\n");
    EXPECT_EQ(stack_size(), 1);
    EXPECT_TRUE(stack_push(kContact));
    EXPECT_EQ(stack_size(), 2);
    EXPECT_EQ(stack_top(), kContact);
}

}  // namespace
