// SPDX-License-Identifier: GPL-3.0-or-later
// contacts-convert: converts a contact list between the contacts file, vCard
// and CSV.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/convert_progress.h"
#include "convert/csv.h"
#include "convert/vcard_reader.h"
#include "convert/vcard_writer.h"
#include "convert/vdir.h"
#include "format/contacts_file_reader.h"
#include "format/contacts_file_writer.h"
#include "format/file_replace.h"
#include "format/heap.h"
#include "version.h"

namespace {

constexpr int kStatusConverted = 0;  // everything converted
constexpr int kStatusLeftOut = 1;    // converted, with fields left out or cut
constexpr int kStatusFailed = 2;     // a usage error, or nothing written
constexpr int kInputBufferSize = 1 << 16;
constexpr char kProgram[] = "contacts-convert";
constexpr char kUsage[] =
    "usage: contacts-convert [--from FORMAT] [--to FORMAT] [--cut] INPUT OUTPUT";

enum class Format { kUnknown, kContacts, kVcard, kCsv, kVdir };

// What the command line asks for.
struct Request {
    Format from;         // the input's format
    Format to;           // the output's format
    bool cut;            // --cut
    const char* input;   // the input's name, "-" for standard input
    const char* output;  // the output's name, "-" for standard output
    bool prune;          // --prune: a vdir output loses the recorded cards of no contact
    const char* record;  // --record FILE: where a vdir input's cards read are recorded, or null
};

// What the writer of the output needs.
struct Conversion {
    Format to;                  // the output's format
    const ContactBatch* batch;  // the contacts, in input order
};

// The format names, with the extensions that stand for them.
struct FormatName {
    const char* name;       // as given to --from and --to
    const char* extension;  // a file name ending, compared in any case
    Format format;
};

constexpr FormatName kFormatNames[] = {
    {"contacts", ".xml", Format::kContacts},
    {"vcard", ".vcf", Format::kVcard},
    {"vcard", ".vcard", Format::kVcard},
    {"csv", ".csv", Format::kCsv},
    // The folder format: a name ending in '/' (or an existing folder, see
    // settleFormats) is a vdir.
    {"vdir", "/", Format::kVdir},
};

void printHelp() {
    std::printf(
        "%s\n"
        "       contacts-convert --help | --version\n"
        "Converts a contact list between FORMATs: contacts (the file of the contacts\n"
        "program), vcard, csv and vdir (a folder of one card per .vcf file). Without\n"
        "--from or --to, a format comes from the file name's extension: .xml, .vcf or\n"
        ".vcard, .csv; a folder, or a name ending in '/', is a vdir. '-' is standard\n"
        "input or output, whose format must be named.\n"
        "  --from FORMAT  the input's format\n"
        "  --to FORMAT    the output's format\n"
        "  --cut          cut a text over its limit instead of leaving it out\n"
        "  --prune        remove a vdir's cards of no contact that its last read recorded\n"
        "  --record FILE  record the cards read from a vdir in FILE\n"
        "Exit status: 0 all converted; 1 converted, with fields left out or cut;\n"
        "2 nothing written.\n",
        kUsage);
}

// Prints a one-line usage error; the status to end with.
int usageError(const char* what, const char* detail) {
    std::fprintf(stderr, "%s: %s%s; %s\n", kProgram, what, detail, kUsage);
    return kStatusFailed;
}

// Prints the one line of a conversion that wrote nothing; the status to end with.
int failure(const char* name, const char* what) {
    endProgress();
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, what);
    return kStatusFailed;
}

Format formatNamed(const char* name) {
    for (const FormatName& entry : kFormatNames) {
        if (std::strcmp(name, entry.name) == 0) {
            return entry.format;
        }
    }
    return Format::kUnknown;
}

Format formatOfFile(const char* path) {
    std::size_t length = std::strlen(path);
    for (const FormatName& entry : kFormatNames) {
        std::size_t extension = std::strlen(entry.extension);
        if (length > extension && strcasecmp(path + length - extension, entry.extension) == 0) {
            return entry.format;
        }
    }
    return Format::kUnknown;
}

// Takes the value of --from or --to, as the next argument or after '='.
bool takeFormat(int argc, char** argv, int* index, const char* option, Format* format) {
    const char* arg = argv[*index];
    std::size_t length = std::strlen(option);
    const char* value = nullptr;
    if (arg[length] == '=') {
        value = arg + length + 1;
    } else if (*index + 1 < argc) {
        value = argv[++*index];
    }
    *format = value != nullptr ? formatNamed(value) : Format::kUnknown;
    return *format != Format::kUnknown;
}

bool isOption(const char* arg, const char* option) {
    std::size_t length = std::strlen(option);
    return std::strncmp(arg, option, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

constexpr int kGoOn = -1;         // the command line is read on
constexpr int kNotAnOption = -2;  // the argument is a file name

// The option at argv[*index]: kGoOn when taken, kNotAnOption for a file
// name, else the status to end with.
int takeOption(int argc, char** argv, int* index, Request* request) {
    const char* arg = argv[*index];
    if (std::strcmp(arg, "--help") == 0) {
        printHelp();
        return kStatusConverted;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", kProgram, kContactsVersion);
        return kStatusConverted;
    }
    if (std::strcmp(arg, "--cut") == 0) {
        request->cut = true;
        return kGoOn;
    }
    if (isOption(arg, "--from") || isOption(arg, "--to")) {
        bool from = isOption(arg, "--from");
        if (!takeFormat(argc, argv, index, from ? "--from" : "--to",
                        from ? &request->from : &request->to)) {
            return usageError(from ? "--from" : "--to",
                              " needs a FORMAT: contacts, vcard, csv or vdir");
        }
        return kGoOn;
    }
    if (std::strcmp(arg, "--prune") == 0) {
        request->prune = true;
        return kGoOn;
    }
    if (isOption(arg, "--record")) {
        request->record = arg[std::strlen("--record")] == '=' ? arg + std::strlen("--record=")
                          : *index + 1 < argc                 ? argv[++*index]
                                                              : nullptr;
        return request->record != nullptr ? kGoOn : usageError("--record", " needs a FILE");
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
    return kGoOn;
}

// Reads the command line; a status to end with at once, or kGoOn.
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
        if (status != kGoOn) {
            return status;
        }
    }
    if (request->output == nullptr) {
        return usageError("INPUT and OUTPUT are needed", "");
    }
    return kGoOn;
}

// A vdir named by an existing folder.
Format formatOfFolder(const char* path) {
    struct stat facts {};
    return std::strcmp(path, "-") != 0 && stat(path, &facts) == 0 && S_ISDIR(facts.st_mode)
               ? Format::kVdir
               : Format::kUnknown;
}

// The vdir's own options: --prune needs a vdir output, --record a vdir input.
bool checkVdirOptions(const Request& request) {
    if (request.prune && request.to != Format::kVdir) {
        usageError("--prune", " needs a vdir OUTPUT");
        return false;
    }
    if (request.record != nullptr && request.from != Format::kVdir) {
        usageError("--record", " needs a vdir INPUT");
        return false;
    }
    return true;
}

// Settles each format left open from its file's extension; false after a
// usage error.
bool settleFormats(Request* request) {
    if (request->from == Format::kUnknown) {
        request->from = formatOfFolder(request->input);
    }
    if (request->to == Format::kUnknown) {
        request->to = formatOfFolder(request->output);
    }
    if (request->from == Format::kUnknown) {
        request->from = formatOfFile(request->input);
    }
    if (request->to == Format::kUnknown) {
        request->to = formatOfFile(request->output);
    }
    const char* unknown = request->from == Format::kUnknown ? request->input
                          : request->to == Format::kUnknown ? request->output
                                                            : nullptr;
    if (unknown == nullptr) {
        return checkVdirOptions(*request);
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
    switch (conversion->to) {
        case Format::kContacts:
            return writeContactArray(out, batch.contacts, batch.count, showProgress);
        case Format::kVcard:
            return writeVcards(out, batch.contacts, batch.count);
        case Format::kCsv:
            return writeCsv(out, batch.contacts, batch.count);
        case Format::kVdir:  // a folder: writeVdirOutput
        case Format::kUnknown:
            break;
    }
    return false;
}

// Reads the whole input into `batch`; a status to end with, or -1 to go on.
int readInput(FILE* in, const Request& request, ContactBatch* batch) {
    ReadResult result = ReadResult::kRead;
    switch (request.from) {
        case Format::kContacts:
            // The loader prints its own message when it refuses a file.
            return readContactBatch(in, batch) ? -1 : kStatusFailed;
        case Format::kVdir:
            // A folder, not a stream: the reader prints its own message.
            return readVdir(request.input, batch) ? -1 : kStatusFailed;
        case Format::kVcard:
            result = readVcards(in, batch);
            break;
        case Format::kCsv:
            result = readCsv(in, batch);
            break;
        case Format::kUnknown:
            return kStatusFailed;
    }
    switch (result) {
        case ReadResult::kRead:
            return -1;
        case ReadResult::kNoContacts:
            return failure(request.input, request.from == Format::kVcard ? "no BEGIN:VCARD found"
                                                                         : "no header row");
        case ReadResult::kReadError:
            return failure(request.input, "cannot be read");
        case ReadResult::kNoMemory:
            return kStatusFailed;
    }
    return kStatusFailed;
}

// Writes the output to standard output, through `dataFd`.
int writeStandardOutput(int dataFd, Conversion* conversion) {
    FILE* out = fdopen(dataFd, "w");
    if (out == nullptr) {
        return failure("-", "cannot be written");
    }
    bool written = writeOutput(out, conversion) && std::fflush(out) == 0;
    if (std::fclose(out) != 0 || !written) {
        return failure("-", "cannot be written");
    }
    return -1;
}

int writeFile(const char* path, Conversion* conversion) {
    switch (replaceFile(path, writeOutput, conversion)) {
        case ReplaceResult::kReplaced:
            return -1;
        case ReplaceResult::kOpenFailed:
            return failure(path, "cannot be created");
        case ReplaceResult::kWriteFailed:
            return failure(path, "cannot be written");
    }
    return kStatusFailed;
}

// The folder format's output: the folder is updated card by card, and its
// line follows the summary.
int writeVdirOutput(const Request& request, const ContactBatch& batch) {
    if (!writeVdir(request.output, batch.contacts, batch.count, request.prune)) {
        endProgress();
        return kStatusFailed;
    }
    if (request.record != nullptr && !writeVdirRecord(request.record)) {
        return kStatusFailed;
    }
    return -1;
}

// Writes the output; the status to end with, or -1 to go on.
int writeConversion(const Request& request, const ContactBatch& batch, int dataFd) {
    if (request.to == Format::kVdir) {
        return writeVdirOutput(request, batch);
    }
    Conversion conversion{request.to, &batch};
    if (std::strcmp(request.output, "-") == 0) {
        return writeStandardOutput(dataFd, &conversion);
    }
    int status = writeFile(request.output, &conversion);
    // A vdir input read into another format: its record, once the output is written.
    if (status < 0 && request.record != nullptr && !writeVdirRecord(request.record)) {
        return kStatusFailed;
    }
    return status;
}

FILE* openInput(const char* name) {
    if (std::strcmp(name, "-") == 0) {
        return stdin;
    }
    FILE* in = std::fopen(name, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "%s: %s: cannot be opened: %s\n", kProgram, name,
                     std::strerror(errno));
        return nullptr;
    }
    std::setvbuf(in, nullptr, _IOFBF, kInputBufferSize);
    return in;
}

// Reads the input and writes the output; the status to end with.
int convert(const Request& request, int dataFd) {
    // A vdir input is a folder, which its reader opens itself.
    bool folder = request.from == Format::kVdir;
    FILE* in = folder ? nullptr : openInput(request.input);
    if (in == nullptr && !folder) {
        return kStatusFailed;
    }
    beginReport(request.input, request.cut, stderr);
    beginProgress(in);
    ContactBatch batch{nullptr, 0, 0};
    int status = readInput(in, request, &batch);
    if (in != nullptr && in != stdin) {
        std::fclose(in);  // only read: nothing of the output hangs on it
    }
    if (status < 0) {
        progressWriting(batch.count);
        status = writeConversion(request, batch, dataFd);
    }
    endProgress();
    if (status < 0) {
        printSummary(batch.count);
        if (request.to == Format::kVdir) {
            printVdirSummary();
        }
        status = anythingReported() ? kStatusLeftOut : kStatusConverted;
    }
    releaseContactBatch(&batch);
    releaseVdirRecord();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Request request{Format::kUnknown, Format::kUnknown, false, nullptr, nullptr, false, nullptr};
    int status = parseArguments(argc, argv, &request);
    if (status >= 0) {
        return status;
    }
    if (!settleFormats(&request)) {
        return kStatusFailed;
    }
    bool standardOutput = std::strcmp(request.output, "-") == 0;
    // Standard output carries only the converted data. The library prints
    // its messages there (the loader's refusals, allocation failures), so
    // descriptor 1 is pointed at standard error for the whole run, and the
    // data goes out through a copy of the original descriptor.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int dataFd = dup(STDOUT_FILENO);
    if (dataFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "%s: standard output cannot be used: %s\n", kProgram,
                     std::strerror(errno));
        return kStatusFailed;
    }
    status = convert(request, dataFd);
    if (!standardOutput) {
        close(dataFd);
    }
    return status;
}
