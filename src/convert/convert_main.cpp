// SPDX-License-Identifier: GPL-3.0-or-later
// contacts-convert: converts a contact list between the contacts file, vCard,
// CSV and a vdir.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/convert_progress.h"
#include "convert/formats.h"
#include "convert/input_decoding.h"
#include "convert/text_encoding.h"
#include "convert/vcard_writer.h"
#include "convert/vocabulary.h"
#include "format/contacts_file_reader.h"
#include "format/file_replace.h"
#include "format/heap.h"
#include "format/memory_checker.h"
#include "format/message_sink.h"
#include "version.h"

namespace {

constexpr int kStatusConverted = 0;  // everything converted
constexpr int kStatusLeftOut = 1;    // converted, with fields left out or cut
constexpr int kStatusFailed = 2;     // a usage error, or nothing written
constexpr std::size_t kInputBufferSize = std::size_t{1} << 16;
constexpr int kFormatListSize = 128;  // the formats' names, as the usage error lists them
constexpr char kUsage[] =
    "usage: contacts-convert [--from FORMAT] [--to FORMAT] [--cut] [--charset NAME] "
    "[--vcard-version V] INPUT OUTPUT";

// What the command line asks for.
struct Request {
    const ConvertFormat* from;  // the input's format; null until known
    const ConvertFormat* to;    // the output's format; null until known
    bool cut;                   // --cut
    const char* input;          // the input's name, "-" for standard input
    const char* output;         // the output's name, "-" for standard output
    bool prune;                 // --prune: a folder output loses the recorded cards of no contact
    const char* record;         // --record FILE: where a folder input's cards read are recorded
};

// What the writer of the output needs.
struct Conversion {
    const ConvertFormat* to;    // the output's format
    const ContactBatch* batch;  // the contacts, in input order
};

void printHelp() {
    std::printf(
        "%s\n"
        "       contacts-convert --help | --version\n"
        "Converts a contact list between FORMATs: contacts (the file of the contacts\n"
        "program), vcard (or vcf), csv and vdir (a folder of one card per .vcf\n"
        "file). Without --from or --to, a format comes from the file name's\n"
        "extension: .xml, .vcf or .vcard, .csv; a folder, or a name ending in '/', is\n"
        "a vdir. '-' is standard input or output, whose format must be named.\n"
        "  --from FORMAT     the input's format\n"
        "  --to FORMAT       the output's format\n"
        "  --cut             cut a text over its limit instead of leaving it out\n"
        "  --charset NAME    the input's character set, where it names none\n"
        "  --vcard-version V the vCard version written: 4.0 (the default), 3.0 or 2.1\n"
        "  --prune           remove a vdir's cards of no contact that its last read\n"
        "                    recorded\n"
        "  --record FILE     record the cards read from a vdir in FILE\n"
        "Exit status: 0 all converted; 1 converted, with fields left out or cut;\n"
        "2 nothing written.\n",
        kUsage);
}

// Prints a one-line usage error; the status to end with.
int usageError(const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s%s; %s\n", kProgramName, what, detail, kUsage);
    return kStatusFailed;
}

// Prints the one line of a conversion that wrote nothing; the status to end with.
int failure(const char* name, const char* what) {
    endProgress();
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, name, what);
    return kStatusFailed;
}

bool isOption(const char* arg, const char* option) {
    std::size_t length = std::strlen(option);
    return std::strncmp(arg, option, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

constexpr int kProceed = -1;      // no status yet: the run goes on
constexpr int kNotAnOption = -2;  // the argument is a file name

// The value of an option, as the next argument or after '='; null when
// there is none.
const char* optionValue(int argc, char** argv, int* index, const char* option) {
    const char* arg = argv[*index];
    std::size_t length = std::strlen(option);
    if (arg[length] == '=') {
        return arg + length + 1;
    }
    return *index + 1 < argc ? argv[++*index] : nullptr;
}

// Takes the value of --from or --to.
bool takeFormat(int argc, char** argv, int* index, const char* option,
                const ConvertFormat** format) {
    const char* value = optionValue(argc, argv, index, option);
    *format = value != nullptr ? formatNamed(value) : nullptr;
    return *format != nullptr;
}

// Takes --charset NAME and --vcard-version V; the status to end with, or kProceed.
int takeTextOption(int argc, char** argv, int* index) {
    if (isOption(argv[*index], "--charset")) {
        const char* name = optionValue(argc, argv, index, "--charset");
        if (name == nullptr) {
            return usageError("--charset needs a NAME", "");
        }
        return setInputCharset(name) ? kProceed : usageError("unknown character set ", name);
    }
    const char* version = optionValue(argc, argv, index, "--vcard-version");
    constexpr struct {
        const char* name;
        VcardVersion version;
    } kVersions[] = {
        {"4.0", VcardVersion::k40}, {"3.0", VcardVersion::k30}, {"2.1", VcardVersion::k21}};
    for (const auto& known : kVersions) {
        if (version != nullptr && std::strcmp(version, known.name) == 0) {
            setVcardVersion(known.version);
            return kProceed;
        }
    }
    return usageError("--vcard-version needs 4.0, 3.0 or 2.1", "");
}

// The option at argv[*index]: kProceed when taken, kNotAnOption for a file
// name, else the status to end with.
int takeOption(int argc, char** argv, int* index, Request* request) {
    const char* arg = argv[*index];
    if (std::strcmp(arg, "--help") == 0) {
        printHelp();
        return kStatusConverted;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", kProgramName, kContactsVersion);
        return kStatusConverted;
    }
    if (std::strcmp(arg, "--cut") == 0) {
        request->cut = true;
        return kProceed;
    }
    if (isOption(arg, "--from") || isOption(arg, "--to")) {
        bool from = isOption(arg, "--from");
        if (!takeFormat(argc, argv, index, from ? "--from" : "--to",
                        from ? &request->from : &request->to)) {
            char names[kFormatListSize];
            listFormatNames(names, sizeof names);
            char detail[kFormatListSize + sizeof " needs a FORMAT: "];
            std::snprintf(detail, sizeof detail, " needs a FORMAT: %s", names);
            return usageError(from ? "--from" : "--to", detail);
        }
        return kProceed;
    }
    if (isOption(arg, "--charset") || isOption(arg, "--vcard-version")) {
        return takeTextOption(argc, argv, index);
    }
    if (std::strcmp(arg, "--prune") == 0) {
        request->prune = true;
        return kProceed;
    }
    if (isOption(arg, "--record")) {
        request->record = optionValue(argc, argv, index, "--record");
        return request->record != nullptr ? kProceed : usageError("--record", " needs a FILE");
    }
    if (arg[0] == '-' && arg[1] != '\0') {
        return usageError("unknown option ", arg);
    }
    return kNotAnOption;
}

// A file name: the input, then the output.
int takeFileName(const char* arg, Request* request) {
    if (request->input == nullptr) {
        request->input = arg;
    } else if (request->output == nullptr) {
        request->output = arg;
    } else {
        return usageError("one argument too many: ", arg);
    }
    return kProceed;
}

// Reads the command line; a status to end with at once, or kProceed.
int parseArguments(int argc, char** argv, Request* request) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
            continue;
        }
        int status = options ? takeOption(argc, argv, &i, request) : kNotAnOption;
        if (status == kNotAnOption) {
            status = takeFileName(argv[i], request);
        }
        if (status != kProceed) {
            return status;
        }
    }
    if (request->output == nullptr) {
        return usageError("INPUT and OUTPUT are needed", "");
    }
    return kProceed;
}

// The folder formats' own options: --prune needs a folder output, --record a
// folder input.
bool checkFolderOptions(const Request& request) {
    if (request.prune && request.to->folder == nullptr) {
        usageError("--prune", " needs a vdir OUTPUT");
        return false;
    }
    if (request.record != nullptr && request.from->folder == nullptr) {
        usageError("--record", " needs a vdir INPUT");
        return false;
    }
    return true;
}

// Settles each format left open from its file: an existing folder, or the
// name's extension; false after a usage error.
bool settleFormats(Request* request) {
    if (request->from == nullptr) {
        request->from = formatOfFile(request->input);
    }
    if (request->to == nullptr) {
        request->to = formatOfFile(request->output);
    }
    const char* unknown = request->from == nullptr ? request->input
                          : request->to == nullptr ? request->output
                                                   : nullptr;
    if (unknown == nullptr) {
        return checkFolderOptions(*request);
    }
    if (std::strcmp(unknown, "-") == 0) {
        usageError("'-' needs its format named with --from or --to", "");
    } else {
        usageError("no format known for the extension of ", unknown);
    }
    return false;
}

bool writeOutput(FILE* out, void* context) {
    const auto* conversion = static_cast<const Conversion*>(context);
    const ContactBatch& batch = *conversion->batch;
    return conversion->to->write(out, batch.contacts, batch.count, showProgress);
}

// The status a read ends with, or kProceed.
int readResultStatus(ReadResult result, const Request& request) {
    switch (result) {
        case ReadResult::kRead:
            return kProceed;
        case ReadResult::kNoContacts:
            return failure(request.input, request.from->noContacts);
        case ReadResult::kReadError:
            return failure(request.input, "cannot be read");
        case ReadResult::kNoMemory:
        case ReadResult::kRefused:
            return kStatusFailed;  // after the reader's message
    }
    return kStatusFailed;
}

// Reads the whole input into `batch`: a stream after the pass that decodes it
// into UTF-8, a folder by its reader, card file by card file; a status to end
// with, or kProceed.
int readInput(FILE* in, const Request& request, ContactBatch* batch) {
    beginProgress(in);
    const FolderFormat* folder = request.from->folder;
    if (folder != nullptr) {
        return readResultStatus(folder->read(request.input, batch, showProgress), request);
    }
    PreparedInput prepared{};
    if (!prepareInput(in, request.from->text, &prepared)) {
        finishInput(&prepared);
        releaseCharsets();
        return kStatusFailed;  // after its message
    }
    progressReadingFrom(prepared.stream);
    ReadResult result = request.from->read(prepared.stream, batch, showProgress);
    finishInput(&prepared);
    releaseCharsets();
    return readResultStatus(result, request);
}

// Writes the output to standard output, which carries nothing else.
int writeStandardOutput(Conversion* conversion) {
    bool written = writeOutput(stdout, conversion) && std::fflush(stdout) == 0;
    if (std::fclose(stdout) != 0 || !written) {
        return failure("-", "cannot be written");
    }
    return kProceed;
}

int writeFile(const char* path, Conversion* conversion) {
    switch (replaceFile(path, writeOutput, conversion)) {
        case ReplaceResult::kReplaced:
            return kProceed;
        case ReplaceResult::kOpenFailed:
            return failure(path, "cannot be created");
        case ReplaceResult::kWriteFailed:
            return failure(path, "cannot be written");
        case ReplaceResult::kNotSynced:
            return failure(path, "written, but cannot be synced to disk");
    }
    return kStatusFailed;
}

// Writes the output: a folder updated in place, standard output or a file;
// then a folder input's record. The status to end with, or kProceed.
int writeConversion(const Request& request, const ContactBatch& batch) {
    const FolderFormat* folder = request.to->folder;
    Conversion conversion{request.to, &batch};
    int status = kProceed;
    if (folder != nullptr) {
        bool written =
            folder->write(request.output, batch.contacts, batch.count, request.prune, showProgress);
        status = written ? kProceed : kStatusFailed;
    } else if (std::strcmp(request.output, "-") == 0) {
        status = writeStandardOutput(&conversion);
    } else {
        status = writeFile(request.output, &conversion);
    }
    // The cards read are recorded only once the output holds them.
    if (status == kProceed && request.record != nullptr &&
        !request.from->folder->writeRecord(request.record)) {
        return kStatusFailed;
    }
    return status;
}

// The input file's stdio buffer, given to stdio: without a buffer given,
// stdio ignores the size asked for and reads in blocks of the file system's
// size (4 or 8 KiB), a read call for each.
char inputBuffer[kInputBufferSize];

FILE* openInput(const char* name) {
    if (std::strcmp(name, "-") == 0) {
        return stdin;
    }
    FILE* in = std::fopen(name, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "%s: %s: cannot be opened: %s\n", kProgramName, name,
                     std::strerror(errno));
        return nullptr;
    }
    std::setvbuf(in, inputBuffer, _IOFBF, kInputBufferSize);
    return in;
}

// The contacts read. They are held here rather than on convert()'s stack
// so that, where they are not released (see convert), they stay reachable
// to the end: valgrind's memcheck, when the build could not tell it of the
// arena, still sees the malloc blocks among them.
ContactBatch contactsRead{nullptr, 0, 0};

// Reads the input and writes the output; the status to end with.
int convert(const Request& request) {
    // A folder input is opened by its reader.
    const FolderFormat* folder = request.from->folder;
    FILE* in = folder != nullptr ? nullptr : openInput(request.input);
    if (in == nullptr && folder == nullptr) {
        return kStatusFailed;
    }
    beginReport(request.input, request.cut, stderr);
    ContactBatch& batch = contactsRead;
    int status = readInput(in, request, &batch);
    if (in != nullptr && in != stdin) {
        std::fclose(in);  // only read: nothing of the output hangs on it
    }
    if (status == kProceed) {
        progressWriting(batch.count);
        status = writeConversion(request, batch);
    }
    endProgress();
    if (status == kProceed) {
        printSummary(batch.count);
        if (request.to->folder != nullptr) {
            request.to->folder->printSummary();
        }
        status = anythingReported() ? kStatusLeftOut : kStatusConverted;
    }
    // The contacts go back one by one only where a memory checker counts the
    // blocks still in use at exit. Elsewhere the end of the process returns
    // all of its memory at once, and releasing a million contacts first
    // would take a tenth of a large conversion's time for nothing.
    if (memoryCheckerWatches()) {
        releaseContactBatch(&batch);
    }
    if (folder != nullptr) {
        folder->releaseRecord();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Request request{nullptr, nullptr, false, nullptr, nullptr, false, nullptr};
    int status = parseArguments(argc, argv, &request);
    if (status != kProceed) {
        return status;
    }
    if (!settleFormats(&request)) {
        return kStatusFailed;
    }
    // The file size limit makes a write to standard output fail (EFBIG) and
    // be reported, as replaceFile makes it for a file, instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // Standard output carries only the converted data: the format library's
    // messages (the loader's refusals, allocation failures) go with the
    // converter's own to standard error, naming the input.
    setFormatMessageSink(reportMessage);
    return convert(request);
}
