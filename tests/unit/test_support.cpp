// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "format/heap.h"
#include "format/tag_stack.h"

#if defined(__SANITIZE_ADDRESS__)
#define CONTACTS_TEST_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONTACTS_TEST_HAVE_ASAN 1
#endif
#endif

#if defined(CONTACTS_TEST_HAVE_ASAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

// The program's endOfInput exits with status 0, which would end the test
// binary as if every test had passed. This one stands in for it at link time:
// it releases what the real one releases and hands control back to the test.
void endOfInput() {
    releaseContacts();
    stack_init();
    std::fflush(stdout);
    throw InputEnded{};
}

namespace {

std::string temporaryPath() {
    std::string pattern = testing::TempDir() + "contacts_unit_XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file from " << pattern;
        return "/dev/null";
    }
    close(fd);
    return path.data();
}

}  // namespace

void feedStdin(const std::string& bytes) {
    std::string path = temporaryPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    std::clearerr(stdin);
    resumeInput();         // the console's reads start afresh on the new input
    unlink(path.c_str());  // stays readable while open
}

void feedFailingStdin() {
    std::string pattern = testing::TempDir() + "contacts_unit_dir_XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    ASSERT_NE(mkdtemp(path.data()), nullptr);
    ASSERT_NE(std::freopen(path.data(), "r", stdin), nullptr);
    std::clearerr(stdin);
    resumeInput();
    rmdir(path.data());
}

std::string restOfStdin() {
    std::string rest;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        rest.push_back(static_cast<char>(c));
    }
    std::clearerr(stdin);
    return rest;
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
    if (running_) {
        take();
    }
}

std::string StdoutCapture::take() {
    std::fflush(stdout);
    running_ = false;
    return testing::internal::GetCapturedStdout();
}

std::string printedBy(const std::function<void()>& run) {
    StdoutCapture output;
    run();
    return output.take();
}

char* heapText(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    auto* block = static_cast<char*>(heapAllocate(size));
    if (block != nullptr) {
        std::memcpy(block, text, size);
    }
    return block;
}

Contact* makeContact(const char* last, const char* first, const char* phone,
                     const std::vector<std::pair<const char*, const char*>>& attrs) {
    attribute* list = nullptr;
    int count = static_cast<int>(attrs.size());
    if (count > 0) {
        list = attrAlloc(nullptr, count);
        for (int i = 0; i < count; ++i) {
            list[i] = attribute{heapText(attrs[static_cast<std::size_t>(i)].first),
                                heapText(attrs[static_cast<std::size_t>(i)].second)};
        }
    }
    Contact* contact = createContact(heapText(first), heapText(last), heapText(phone), list, count);
    EXPECT_NE(contact, nullptr);
    return contact;
}

std::vector<Contact*> fillList() {
    for (const char* last : {"Jones", "Smith", "Adams"}) {
        Contacts(kAddContact, makeContact(last));
    }
    return walkList();
}

std::vector<Contact*> walkList(std::size_t limit) {
    std::vector<Contact*> contacts;
    for (Contact* contact = editHead(nullptr, kHeadGet);
         contact != nullptr && contacts.size() < limit; contact = contact->next) {
        contacts.push_back(contact);
    }
    return contacts;
}

std::string linkFault() {
    Contact* before = nullptr;
    std::size_t index = 0;
    for (Contact* contact = editHead(nullptr, kHeadGet); contact != nullptr;
         contact = contact->next, ++index) {
        if (contact->previous != before) {
            std::ostringstream fault;
            fault << "contact " << index << " (" << contact->last << ") has previous "
                  << static_cast<const void*>(contact->previous) << " instead of "
                  << static_cast<const void*>(before);
            return fault.str();
        }
        if (index > 1000000) {
            return "the walk does not end";
        }
        before = contact;
    }
    return "";
}

std::size_t blockSize(const void* block) {
#if defined(CONTACTS_TEST_HAVE_ASAN)
    std::size_t size = 0;
    if (heapWatchedSize(block, &size)) {
        return size;
    }
    return __sanitizer_get_allocated_size(block);
#else
    (void)block;
    return 0;
#endif
}

std::size_t bytesInUse() {
#if defined(CONTACTS_TEST_HAVE_ASAN)
    return __sanitizer_get_current_allocated_bytes() + heapWatchedBytes();
#else
    return 0;
#endif
}

bool heapFiguresKnown() {
#if defined(CONTACTS_TEST_HAVE_ASAN)
    return true;
#else
    return false;
#endif
}

void ProgramStateTest::SetUp() {
    heapFailAt(0);
    heapLimitBlocks(0);
    releaseContacts();
    stack_init();
    feedStdin("");
}

void ProgramStateTest::TearDown() {
    heapFailAt(0);
    heapLimitBlocks(0);
    releaseContacts();
    stack_init();
    feedStdin("");
}

void forTextsEndingAtAPage(std::size_t longest,
                           const std::function<void(char* text, const std::string& bytes)>& check) {
    auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    for (std::size_t length = 0; length <= longest; ++length) {
        SCOPED_TRACE("texts of " + std::to_string(length) + " bytes");
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += static_cast<char>('A' + (length * 7 + i) % 26);
        }
        char* text = static_cast<char*>(pages) + page - length - 1;
        std::memcpy(text, bytes.c_str(), length + 1);
        check(text, bytes);
    }
    munmap(pages, 2 * page);
}
