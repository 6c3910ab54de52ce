// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers of the unit tests: a fixture that resets the program's
// module-level state, standard input fed from bytes, standard output captured,
// contacts built from heap texts, and a view of the list as a vector.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/program_end.h"
#include "format/records.h"

// Thrown by the tests' own endOfInput, which replaces the one that exits, so
// that a test reaching the end of input fails (or checks it) instead of
// ending the whole test binary with status 0.
struct InputEnded {};

// Makes `bytes` the whole of standard input, with its indicators cleared.
void feedStdin(const std::string& bytes);
// Makes standard input a file that fails every read (a directory).
void feedFailingStdin();
// Reads what is left of standard input up to its end.
std::string restOfStdin();

// Captures standard output between construction and take(); a capture left
// running by a failed assertion is ended in the destructor.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Ends the capture and gives what was printed.
    std::string take();

  private:
    bool running_ = true;
};

// Everything printed on standard output while `run` runs.
std::string printedBy(const std::function<void()>& run);

// A copy of `text` in a heap block of its own, taken through the heap seam.
char* heapText(const char* text);

// A contact built by createContact from heap copies of the texts, with one
// attribute entry per pair (null array when there is none).
Contact* makeContact(const char* last, const char* first = "Ann", const char* phone = "555",
                     const std::vector<std::pair<const char*, const char*>>& attrs = {});

// Builds Adams, Jones, Smith through the normal add; the list's contacts.
std::vector<Contact*> fillList();

// The contacts from editHead(nullptr, kHeadGet) along `next`, at most `limit`.
std::vector<Contact*> walkList(std::size_t limit = 1000000);

// Empty when every contact's `previous` names the one before it (null for the
// first) and the walk ends; otherwise what is wrong.
std::string linkFault();

// The exact size of a heap block, known only in the AddressSanitizer build;
// 0 elsewhere.
std::size_t blockSize(const void* block);
// Bytes in use on the heap, known only in the AddressSanitizer build; 0 elsewhere.
std::size_t bytesInUse();
// Whether blockSize and bytesInUse give figures in this build.
bool heapFiguresKnown();

// Calls `check` with texts of 0 to `longest` bytes, each given as its bytes
// and as a NUL-terminated text that ends with the last byte of a page whose
// next page cannot be read: a copy that reads past the text's end there ends
// the test by a fault.
void forTextsEndingAtAPage(std::size_t longest,
                           const std::function<void(char* text, const std::string& bytes)>& check);

// Resets the list, the tag stack and the heap seam around every test, and
// leaves standard input at its end, so that no test sees another's state.
class ProgramStateTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
