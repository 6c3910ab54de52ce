// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file: the name that a chain of links leads to, the names refused,
// a writer that fails, a reader that goes away, the file size limit, a Ctrl-C
// during a save, and the places and identities that tell files apart.
#include "format/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kOld = "old bytes\n";
const std::string kNew = "<contacts>\n</contacts>\n";
constexpr std::size_t kMoreThanAPipe = 1 << 20;  // bytes no pipe buffer holds

bool writeText(FILE* out, void* context) {
    const auto* text = static_cast<const std::string*>(context);
    return std::fputs(text->c_str(), out) >= 0;
}

bool writeNothingAndFail(FILE* /*out*/, void* /*context*/) {
    return false;
}

// Closes the read end handed in, then writes more than any pipe holds.
bool closeReaderThenWrite(FILE* out, void* context) {
    close(*static_cast<int*>(context));
    std::string block(kMoreThanAPipe, 'x');
    return std::fwrite(block.data(), 1, block.size(), out) == block.size();
}

// A scratch folder, emptied and removed afterwards.
class FileReplaceTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "contacts_replace_XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        ASSERT_NE(mkdtemp(path.data()), nullptr);
        root_ = path.data();
        ASSERT_EQ(mkdir(at("a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(at("b").c_str(), 0755), 0);
    }

    void TearDown() override {
        for (const char* folder : {"a", "b", ""}) {
            for (const std::string& name : names(folder)) {
                unlink(at(std::string(folder) + (*folder != '\0' ? "/" : "") + name).c_str());
            }
        }
        rmdir(at("a").c_str());
        rmdir(at("b").c_str());
        rmdir(root_.c_str());
    }

    std::string at(const std::string& name) const { return root_ + "/" + name; }

    void put(const std::string& name, const std::string& content) const {
        std::ofstream(at(name), std::ios::binary) << content;
    }

    void link(const std::string& name, const std::string& content) const {
        ASSERT_EQ(symlink(content.c_str(), at(name).c_str()), 0) << name;
    }

    std::string content(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return in ? bytes.str() : "(missing)";
    }

    std::string readLink(const std::string& name) const {
        std::vector<char> buffer(4096);
        ssize_t length = readlink(at(name).c_str(), buffer.data(), buffer.size());
        return length < 0 ? "(no link)"
                          : std::string(buffer.data(), static_cast<std::size_t>(length));
    }

    // The names in `folder` ("" for the scratch folder itself), sorted.
    std::vector<std::string> names(const std::string& folder) const {
        std::vector<std::string> found;
        DIR* dir = opendir(at(folder).c_str());
        if (dir == nullptr) {
            return found;
        }
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                found.push_back(name);
            }
        }
        closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }

    ReplaceResult replace(const std::string& name, std::string text = kNew) const {
        return replaceFile(at(name).c_str(), writeText, &text);
    }

    std::string root_;
};

struct LinkCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, what it holds
    const char* existing;                                    // a file there before, or null
    const char* typed;                                       // the name given to replaceFile
    const char* replaced;                                    // the file that gets the bytes
};

TEST_F(FileReplaceTest, ChainsOfLinksLeadToTheFileReplacedAndStay) {
    const std::vector<LinkCase> cases = {
        {"a new file", {}, nullptr, "new.xml", "new.xml"},
        {"relative links across folders",
         {{"a/one.xml", "../b/two.xml"}, {"b/two.xml", "final.xml"}},
         "b/final.xml",
         "a/one.xml",
         "b/final.xml"},
        {"an absolute link",
         {{"a/abs.xml", "ROOT/b/file.xml"}},
         "b/file.xml",
         "a/abs.xml",
         "b/file.xml"},
        {"a dangling link into another folder",
         {{"dangling.xml", "b/made.xml"}},
         nullptr,
         "dangling.xml",
         "b/made.xml"},
    };
    for (const LinkCase& each : cases) {
        SCOPED_TRACE(each.what);
        TearDown();
        SetUp();
        if (each.existing != nullptr) {
            put(each.existing, kOld);
        }
        std::vector<std::string> held;
        for (const auto& [name, target] : each.links) {
            std::string text = target;
            if (text.rfind("ROOT", 0) == 0) {
                text = root_ + text.substr(4);
            }
            link(name, text);
            held.push_back(text);
        }
        EXPECT_EQ(replace(each.typed), ReplaceResult::kReplaced);
        EXPECT_EQ(content(each.replaced), kNew);
        for (std::size_t i = 0; i < each.links.size(); ++i) {
            EXPECT_EQ(readLink(each.links[i].first), held[i]);
        }
        for (const char* folder : {"", "a", "b"}) {
            for (const std::string& name : names(folder)) {
                EXPECT_EQ(name.rfind(".contacts-", 0), std::string::npos) << folder << "/" << name;
            }
        }
    }
}

TEST_F(FileReplaceTest, NamesThatLeadNowhereAreRefusedAndNothingIsMade) {
    link("loop1.xml", "loop2.xml");
    link("loop2.xml", "loop1.xml");
    put("file.xml", kOld);
    std::vector<std::string> before = names("");
    for (const char* typed : {"loop1.xml", "file.xml/inside.xml", "missing/new.xml", "a"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(replace(typed), ReplaceResult::kOpenFailed);
    }
    EXPECT_EQ(names(""), before);
    EXPECT_TRUE(names("a").empty());
    EXPECT_EQ(content("file.xml"), kOld);
}

TEST_F(FileReplaceTest, AFailingWriterLeavesTheOldFileOrNoneAndNoTemporary) {
    put("old.xml", kOld);
    EXPECT_EQ(replaceFile(at("old.xml").c_str(), writeNothingAndFail, nullptr),
              ReplaceResult::kWriteFailed);
    EXPECT_EQ(replaceFile(at("new.xml").c_str(), writeNothingAndFail, nullptr),
              ReplaceResult::kWriteFailed);
    EXPECT_EQ(content("old.xml"), kOld);
    EXPECT_EQ(names(""), (std::vector<std::string>{"a", "b", "old.xml"}));
}

int pipeSignals = 0;  // written by countPipeSignal

void countPipeSignal(int /*signal*/) {
    ++pipeSignals;
}

TEST_F(FileReplaceTest, AReaderThatGoesAwayIsAFailedWriteAndTheCallersSigpipeIsBack) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    int reader = open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct sigaction counting {};
    struct sigaction previous {};
    counting.sa_handler = countPipeSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &counting, &previous), 0);
    pipeSignals = 0;

    EXPECT_EQ(replaceFile(at("pipe").c_str(), closeReaderThenWrite, &reader),
              ReplaceResult::kWriteFailed);
    EXPECT_EQ(pipeSignals, 0);
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGPIPE, &previous, &after), 0);
    EXPECT_EQ(after.sa_handler, countPipeSignal);
}

volatile sig_atomic_t writing = 0;             // 1 while raiseInterruptMidWrite runs
volatile sig_atomic_t interrupts = 0;          // SIGINTs handled
volatile sig_atomic_t interruptedWriting = 0;  // 1 when one came while writing

void countInterrupt(int /*signal*/) {
    ++interrupts;
    if (writing != 0) {
        interruptedWriting = 1;
    }
}

// Writes half the text, sends itself SIGINT, and writes the rest.
bool raiseInterruptMidWrite(FILE* out, void* /*context*/) {
    writing = 1;
    bool written = std::fputs("<contacts>\n", out) >= 0;
    std::raise(SIGINT);
    written = written && std::fputs("</contacts>\n", out) >= 0;
    writing = 0;
    return written;
}

TEST_F(FileReplaceTest, ACtrlCWhileTheTemporaryFileExistsWaitsUntilItIsGone) {
    put("a/list.xml", kOld);
    struct sigaction counting {};
    struct sigaction previous {};
    counting.sa_handler = countInterrupt;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &counting, &previous), 0);
    interrupts = 0;
    interruptedWriting = 0;

    EXPECT_EQ(replaceFile(at("a/list.xml").c_str(), raiseInterruptMidWrite, nullptr),
              ReplaceResult::kReplaced);
    EXPECT_EQ(interrupts, 1);
    EXPECT_EQ(interruptedWriting, 0);
    EXPECT_EQ(content("a/list.xml"), kNew);
    EXPECT_EQ(names("a"), std::vector<std::string>{"list.xml"});
    sigset_t blocked;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_EQ(sigismember(&blocked, SIGINT), 0);
    ASSERT_EQ(sigaction(SIGINT, &previous, nullptr), 0);
}

TEST_F(FileReplaceTest, ALinkToAPipeWithoutANameIsWrittenThrough) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string text = kNew;
    EXPECT_EQ(replaceFile(("/dev/fd/" + std::to_string(ends[1])).c_str(), writeText, &text),
              ReplaceResult::kReplaced);
    close(ends[1]);
    std::string got(kNew.size() + 1, '\0');
    ssize_t length = read(ends[0], &got[0], got.size());
    close(ends[0]);
    EXPECT_EQ(got.substr(0, length < 0 ? 0 : static_cast<std::size_t>(length)), kNew);
}

TEST_F(FileReplaceTest, AFifoWithoutAReaderIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    EXPECT_EQ(replace("pipe"), ReplaceResult::kOpenFailed);
}

int sizeSignals = 0;  // written by countSizeSignal

void countSizeSignal(int /*signal*/) {
    ++sizeSignals;
}

TEST_F(FileReplaceTest, TheFileSizeLimitIsAFailedWriteAndTheCallersSigxfszIsBack) {
    put("a/list.xml", kOld);
    struct sigaction counting {};
    struct sigaction previous {};
    counting.sa_handler = countSizeSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(SIGXFSZ, &counting, &previous), 0);
    sizeSignals = 0;
    struct rlimit unlimited {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    for (rlim_t limit : {rlim_t{0}, rlim_t{kNew.size() / 2}}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
        struct rlimit small = unlimited;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        FileIdentity written{true, 1, 1, 1, {1, 1}};
        std::string text = kNew;
        ReplaceResult result = replaceFile(at("a/list.xml").c_str(), writeText, &text, &written);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_EQ(result, ReplaceResult::kWriteFailed);
        EXPECT_FALSE(written.regular);
        EXPECT_EQ(content("a/list.xml"), kOld);
        EXPECT_EQ(names("a"), std::vector<std::string>{"list.xml"});
    }
    EXPECT_EQ(sizeSignals, 0);
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGXFSZ, &previous, &after), 0);
    EXPECT_EQ(after.sa_handler, countSizeSignal);
}

TEST_F(FileReplaceTest, TheIdentityHandedBackIsTheFileItsNameLeadsToUntilItChanges) {
    put("b/list.xml", kOld);
    link("a/link.xml", "../b/list.xml");
    std::string text = kNew;
    FileIdentity written{};
    ASSERT_EQ(replaceFile(at("a/link.xml").c_str(), writeText, &text, &written),
              ReplaceResult::kReplaced);
    EXPECT_TRUE(written.regular);
    EXPECT_EQ(written.size, static_cast<off_t>(kNew.size()));
    EXPECT_TRUE(sameIdentity(written, identityOfPath(at("b/list.xml").c_str())));
    EXPECT_TRUE(sameIdentity(written, identityOfPath(at("a/link.xml").c_str())));

    // Rewritten in place, as long as before: only the modification time tells.
    struct stat before {};
    ASSERT_EQ(stat(at("b/list.xml").c_str(), &before), 0);
    put("b/list.xml", std::string(kNew.size(), 'x'));
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, at("b/list.xml").c_str(), times, 0), 0);
    EXPECT_FALSE(sameIdentity(written, identityOfPath(at("b/list.xml").c_str())));

    unlink(at("b/list.xml").c_str());
    EXPECT_FALSE(identityOfPath(at("b/list.xml").c_str()).regular);
    EXPECT_FALSE(sameIdentity(written, identityOfPath(at("b/list.xml").c_str())));
    ASSERT_EQ(mkfifo(at("b/list.xml").c_str(), 0600), 0);
    EXPECT_FALSE(identityOfPath(at("b/list.xml").c_str()).regular);
}

TEST_F(FileReplaceTest, APlaceIsTheNameInItsFolderHoweverThePathIsSpelled) {
    put("a/list.xml", kOld);
    link("one.xml", "a/list.xml");
    link("b/two.xml", "../a/list.xml");
    FilePlace place{};
    ASSERT_TRUE(findFilePlace(at("a/list.xml").c_str(), &place));
    for (const std::string& typed :
         {at("b/../a/list.xml"), at("one.xml"), at("b/two.xml"), at("a/./list.xml")}) {
        SCOPED_TRACE(typed);
        FilePlace other{};
        ASSERT_TRUE(findFilePlace(typed.c_str(), &other));
        EXPECT_TRUE(samePlace(place, other));
    }
    for (const std::string& typed : {at("b/list.xml"), at("a/other.xml"), at("list.xml")}) {
        SCOPED_TRACE(typed);
        FilePlace other{};
        ASSERT_TRUE(findFilePlace(typed.c_str(), &other));
        EXPECT_FALSE(samePlace(place, other));
    }
    link("loop1.xml", "loop2.xml");
    link("loop2.xml", "loop1.xml");
    for (const std::string& typed : {at("loop1.xml"), at("missing/list.xml"), at("a/")}) {
        SCOPED_TRACE(typed);
        FilePlace other{};
        EXPECT_FALSE(findFilePlace(typed.c_str(), &other));
    }
}

}  // namespace
