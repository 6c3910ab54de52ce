// SPDX-License-Identifier: GPL-3.0-or-later
// Times the search and remove commands in a list loaded from a contacts file.
//
// Each timed step is one whole Contacts call, as the command loop makes it:
// the prompt, the last name typed on standard input (a prepared file of names,
// one a line), the index lookup, the answer printed to /dev/null, and for a
// removal the unlinking and release of the contact. A removed contact is put
// back outside the timed region (see benchRemove), so that the removals work
// on a list of the file's size.
//
// Usage: contacts_bench --contacts-file=PATH [benchmark flags]
//        (or CONTACTS_BENCH_FILE=PATH contacts_bench ...)
//        contacts_bench --contacts-file=PATH --whole-list --save-to=PATH
//
// With --whole-list it times instead, once, the commands that take the whole
// list: the load of the file into the empty list, the display of the list,
// the save to the --save-to path (removed afterwards, untimed) and the
// release of the list that quitting makes. It prints one line,
// "contacts N load S display S save S release S", the times in seconds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/console_input.h"
#include "console/contact_dialogue.h"
#include "console/contact_list.h"
#include "console/file_commands.h"
#include "console/program_end.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/heap.h"
#include "format/records.h"
#include "format/tag_stack.h"

// The program ends when its input does; a timed call that reaches the end of
// the prepared input is a fault of this benchmark, which must not pass unseen.
void endOfInput() {
    std::fprintf(stderr, "contacts_bench: standard input ended inside a command\n");
    std::abort();
}

namespace {

constexpr std::size_t kNameLines = 1 << 16;  // names in one prepared input, read round and round
constexpr std::size_t kRemovalBatch = 64;    // distinct names in a row of the removal input
constexpr unsigned kSeed = 20240601;

// Writes to a file descriptor: the benchmark's report goes to the real
// standard output while the program's stdout is /dev/null.
class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        char ch = traits_type::to_char_type(c);
        return writeAll(&ch, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return writeAll(text, count) ? count : 0;
    }

  private:
    bool writeAll(const char* text, std::streamsize count) {
        while (count > 0) {
            ssize_t written = write(fd_, text, static_cast<std::size_t>(count));
            if (written < 0) {
                return false;
            }
            text += written;
            count -= written;
        }
        return true;
    }
    int fd_;
};

// A prepared standard input: `names`, one a line, in a temporary file.
struct TypedNames {
    std::vector<std::string> names;
    std::string path;

    // Makes the file the program's standard input, read from its start.
    void install() const {
        if (std::freopen(path.c_str(), "r", stdin) == nullptr) {
            std::perror("contacts_bench: reopening standard input");
            std::exit(1);
        }
    }
};

TypedNames prepareInput(const std::vector<std::string>& names) {
    char path[] = "/tmp/contacts-bench-names-XXXXXX";
    int fd = mkstemp(path);
    FILE* out = fd < 0 ? nullptr : fdopen(fd, "w");
    if (out == nullptr) {
        std::perror("contacts_bench: writing the typed names");
        std::exit(1);
    }
    for (const std::string& name : names) {
        std::fprintf(out, "%s\n", name.c_str());
    }
    if (std::fclose(out) != 0) {
        std::perror("contacts_bench: writing the typed names");
        std::exit(1);
    }
    return TypedNames{names, path};
}

char* copyText(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* copy = strAlloc(nullptr, static_cast<int>(size));
    if (copy == nullptr) {
        std::abort();
    }
    std::memcpy(copy, text, size);
    return copy;
}

// A new unlinked contact holding copies of everything `original` holds.
Contact* copyContact(const Contact* original) {
    attribute* attrs = nullptr;
    if (original->attrsize > 0) {
        attrs = attrAlloc(nullptr, original->attrsize);
        if (attrs == nullptr) {
            std::abort();
        }
        for (int i = 0; i < original->attrsize; ++i) {
            attrs[i] =
                attribute{copyText(original->list[i].name), copyText(original->list[i].value)};
        }
    }
    Contact* copy = createContact(copyText(original->first), copyText(original->last),
                                  copyText(original->phone), attrs, original->attrsize);
    if (copy == nullptr) {
        std::abort();
    }
    return copy;
}

void benchSearch(benchmark::State& state, const TypedNames* input) {
    input->install();
    std::size_t line = 0;
    for (auto _ : state) {
        if (line == input->names.size()) {
            state.PauseTiming();
            std::rewind(stdin);
            line = 0;
            state.ResumeTiming();
        }
        Contacts(kSearchContacts, nullptr);
        ++line;
    }
    state.counters["contacts"] = contactCount();
}

// Removals run in batches of distinct names. Before a batch, outside the timed
// region, each contact it will remove is copied; after it the copies go back
// into the list. So the list holds between N - kRemovalBatch + 1 and N
// contacts, and the timer is paused once a batch rather than twice a removal
// (a pause and resume costs about a microsecond, as much as what is timed).
void benchRemove(benchmark::State& state, const TypedNames* input) {
    input->install();
    const int expected = contactCount();
    std::size_t line = 0;  // first line of the current batch
    std::vector<Contact*> copies;
    std::size_t done = 0;  // removals made of the current batch
    auto nextBatch = [&]() {
        for (Contact* copy : copies) {
            Contacts(kAddContact, copy);
        }
        copies.clear();
        if (line == input->names.size()) {
            std::rewind(stdin);
            line = 0;
        }
        for (std::size_t k = 0; k < kRemovalBatch; ++k) {
            copies.push_back(copyContact(findContact(input->names[line + k].c_str())));
        }
        done = 0;
    };
    nextBatch();
    for (auto _ : state) {
        if (done == kRemovalBatch) {
            state.PauseTiming();
            line += kRemovalBatch;
            nextBatch();
            state.ResumeTiming();
        }
        Contacts(kRemoveContact, nullptr);
        ++done;
    }
    for (std::size_t k = 0; k < copies.size(); ++k) {
        if (k < done) {
            Contacts(kAddContact, copies[k]);
        } else {
            freeContact(copies[k]);
        }
    }
    if (contactCount() != expected) {
        state.SkipWithError("the list changed size");
    }
    state.counters["contacts"] = expected;
}

// Loads the file into the list; its messages go where the program's output goes.
int loadFile(const char* path) {
    FILE* data = std::fopen(path, "r");
    if (data == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    static char buffer[1 << 16];
    std::setvbuf(data, buffer, _IOFBF, sizeof buffer);
    readContactsFile(data);
    std::fclose(data);
    return contactCount();
}

double secondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The --whole-list run: each command as the command loop makes it, its
// prompt answered from a prepared standard input, timed on its own. It runs
// once per process, on memory as fresh as the program's own first load: a
// list loaded again after a release would lie where the released blocks
// were, which the program, releasing its list only at quit, never does.
int timeWholeListCommands(const char* path, const char* savePath, std::ostream& report) {
    TypedNames input = prepareInput({path, savePath});
    input.install();
    double start = secondsNow();
    loadContacts();
    double loaded = secondsNow();
    displayContacts();
    double displayed = secondsNow();
    int saved = saveContacts();
    double written = secondsNow();
    std::remove(savePath);
    std::remove(input.path.c_str());
    int count = contactCount();
    double releasing = secondsNow();
    releaseContacts();
    double end = secondsNow();
    if (saved != 1 || count == 0) {
        std::fprintf(stderr, "contacts_bench: %d contacts loaded from %s, saved: %d\n", count, path,
                     saved);
        return 1;
    }
    report << "contacts " << count << " load " << loaded - start << " display "
           << displayed - loaded << " save " << written - displayed << " release "
           << end - releasing << std::endl;
    return 0;
}

std::string randomName(std::mt19937& random) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string name(1, 'Q');
    std::uniform_int_distribution<int> letter(0, 25);
    for (int i = 0; i < 11; ++i) {
        name += kLetters[letter(random)];
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("CONTACTS_BENCH_FILE");
    const char* savePath = nullptr;
    bool wholeList = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* prefix = "--contacts-file=";
        const char* savePrefix = "--save-to=";
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            path = argv[i] + std::strlen(prefix);
        } else if (std::strcmp(argv[i], "--whole-list") == 0) {
            wholeList = true;
        } else if (std::strncmp(argv[i], savePrefix, std::strlen(savePrefix)) == 0) {
            savePath = argv[i] + std::strlen(savePrefix);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: %s --contacts-file=PATH [benchmark flags]\n", argv[0]);
        return 2;
    }

    // The program's standard output becomes /dev/null; the report keeps the real one.
    std::fflush(stdout);
    int report = dup(STDOUT_FILENO);
    if (report < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("contacts_bench: redirecting standard output");
        return 1;
    }
    DescriptorBuffer reportBuffer(report);
    std::cout.rdbuf(&reportBuffer);
    if (wholeList) {
        if (savePath == nullptr) {
            std::fprintf(stderr, "contacts_bench: --whole-list needs --save-to=PATH\n");
            return 2;
        }
        int status = timeWholeListCommands(path, savePath, std::cout);
        std::cout.flush();
        std::cout.rdbuf(nullptr);
        close(report);
        return status;
    }

    int loaded = loadFile(path);
    if (loaded == 0) {
        std::fprintf(stderr, "contacts_bench: no contact loaded from %s\n", path);
        return 1;
    }

    // Names to type: last names of contacts picked at random (a common last
    // name comes up as often as it does in the file), and names not there.
    std::vector<const char*> lasts;
    std::unordered_set<std::string> known;
    for (Contact* c = editHead(nullptr, kHeadGet); c != nullptr; c = c->next) {
        lasts.push_back(c->last);
        known.insert(c->last);
    }
    if (known.size() < kRemovalBatch) {
        std::fprintf(stderr, "contacts_bench: %s has fewer than %zu distinct last names\n", path,
                     kRemovalBatch);
        return 1;
    }
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<std::size_t> pick(0, lasts.size() - 1);
    std::vector<std::string> found;
    std::vector<std::string> missing;
    while (found.size() < kNameLines) {
        found.emplace_back(lasts[pick(random)]);
    }
    while (missing.size() < kNameLines) {
        std::string name = randomName(random);
        if (known.count(name) == 0) {
            missing.push_back(name);
        }
    }
    // The removal input: rows of kRemovalBatch distinct last names.
    std::vector<std::string> removal;
    for (std::size_t row = 0; row < kNameLines / kRemovalBatch; ++row) {
        std::unordered_set<std::string> taken;
        while (taken.size() < kRemovalBatch) {
            const char* name = lasts[pick(random)];
            if (taken.insert(name).second) {
                removal.emplace_back(name);
            }
        }
    }
    lasts = {};  // they point into contacts that the removals release
    known = {};
    TypedNames foundInput = prepareInput(found);
    TypedNames removalInput = prepareInput(removal);
    TypedNames missingInput = prepareInput(missing);

    benchmark::RegisterBenchmark("search/found", benchSearch, &foundInput);
    benchmark::RegisterBenchmark("search/missing", benchSearch, &missingInput);
    benchmark::RegisterBenchmark("remove", benchRemove, &removalInput);
    benchmark::AddCustomContext("contacts", std::to_string(loaded));
    benchmark::AddCustomContext("contacts_file", path);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::remove(foundInput.path.c_str());
    std::remove(missingInput.path.c_str());
    std::remove(removalInput.path.c_str());
    releaseContacts();
    stack_init();
    std::cout.flush();
    std::cout.rdbuf(nullptr);
    close(report);
    return 0;
}
