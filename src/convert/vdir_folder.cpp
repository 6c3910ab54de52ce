// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of vCards: listing its card files, reading each whole into one
// contact, and the record of the cards that the last read into a list took.
#include "convert/vdir_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "convert/convert.h"
#include "convert/vdir_card.h"
#include "format/contacts_file_reader.h"
#include "format/heap.h"

namespace {

constexpr char kCardExtension[] = ".vcf";
constexpr int kFirstRoom = 64;               // entries of a first array
constexpr std::size_t kReadChunk = 1 << 16;  // bytes asked of one read
constexpr int kUuidBytes = 16;
constexpr unsigned char kVersionMask = 0x0f;
constexpr unsigned char kVersion4 = 0x40;
constexpr unsigned char kVariantMask = 0x3f;
constexpr unsigned char kVariantBits = 0x80;
constexpr int kVersionByte = 6;
constexpr int kVariantByte = 8;
constexpr int kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0f;
constexpr int kUuidGroupEnds[] = {4, 6, 8, 10};  // bytes after which a '-' stands

bool isCardName(const char* name) {
    std::size_t length = std::strlen(name);
    std::size_t extension = sizeof kCardExtension - 1;
    return length > extension && std::strcmp(name + length - extension, kCardExtension) == 0;
}

// Whether FOLDER/NAME is a regular file, or a link to one, in `*regular`;
// false when memory ran out.
bool isRegularFile(const char* folder, const char* name, bool* regular) {
    char* path = cardPath(folder, name);
    struct stat facts {};
    *regular = path != nullptr && stat(path, &facts) == 0 && S_ISREG(facts.st_mode);
    heapRelease(path);
    return path != nullptr;
}

// Adds `name` to the folder's list; false when memory ran out.
bool addCardName(CardFolder* cards, const char* name) {
    if (cards->count == cards->room) {
        void* grown = growArray(cards->cards, &cards->room, kFirstRoom, sizeof(CardFile));
        if (grown == nullptr) {
            return false;
        }
        cards->cards = static_cast<CardFile*>(grown);
    }
    char* copy = copyText(name, std::strlen(name));
    if (copy == nullptr) {
        return false;
    }
    cards->cards[cards->count++] = CardFile{copy, nullptr, nullptr, Sha256{}, -1};
    return true;
}

// Reads the whole file at `path` into `bytes`; false when it cannot be read.
// `*noMemory` tells a lack of memory from a file that cannot be read.
bool readWholeFile(const char* path, ByteBuffer* bytes, bool* noMemory) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    bool read = true;
    while (read) {
        if (!reserveBytes(bytes, kReadChunk)) {
            *noMemory = true;
            read = false;
            break;
        }
        ssize_t got = ::read(fd, bytes->bytes + bytes->length, kReadChunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            read = got == 0;
            break;
        }
        bytes->length += static_cast<std::size_t>(got);
    }
    close(fd);
    return read;
}

bool byName(const RecordEntry& one, const RecordEntry& other) {
    return std::strcmp(one.name, other.name) < 0;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Takes one line "HEX  NAME" (NUL-terminated) as an entry; false for any other line.
bool recordLine(char* line, RecordEntry* entry) {
    for (std::size_t i = 0; i < kSha256HexSize; ++i) {
        if (!isLowerHex(line[i])) {
            return false;
        }
    }
    const char* name = line + kSha256HexSize + 2;
    if (line[kSha256HexSize] != ' ' || line[kSha256HexSize + 1] != ' ' || !isCardName(name) ||
        std::strchr(name, '/') != nullptr) {
        return false;
    }
    *entry = RecordEntry{name, line};
    return true;
}

}  // namespace

char* cardPath(const char* folder, const char* name) {
    ByteBuffer path{nullptr, 0, 0};
    std::size_t length = std::strlen(folder);
    bool slash = length > 0 && folder[length - 1] == '/';
    bool built =
        appendText(&path, folder) && (slash || appendByte(&path, '/')) && appendText(&path, name);
    char* text = built ? copyText(path.bytes, path.length) : nullptr;
    releaseBytes(&path);
    return text;
}

bool listCardFiles(const char* folder, CardFolder* cards) {
    DIR* entries = opendir(folder);
    if (entries == nullptr) {
        reportPathMessage(folder, "cannot be read", std::strerror(errno));
        return false;
    }
    bool listed = true;
    errno = 0;
    for (const dirent* entry = readdir(entries); listed && entry != nullptr;
         entry = readdir(entries)) {
        bool regular = false;
        if (isCardName(entry->d_name)) {
            listed = isRegularFile(folder, entry->d_name, &regular) &&
                     (!regular || addCardName(cards, entry->d_name));
        }
        errno = 0;
    }
    if (listed && errno != 0) {
        reportPathMessage(folder, "cannot be read", std::strerror(errno));
        listed = false;
    }
    closedir(entries);
    if (cards->count > 0) {
        std::sort(cards->cards, cards->cards + cards->count,
                  [](const CardFile& one, const CardFile& other) {
                      return std::strcmp(one.name, other.name) < 0;
                  });
    }
    return listed;
}

CardRead readCardFile(const char* folder, CardFile* card) {
    char* path = cardPath(folder, card->name);
    if (path == nullptr) {
        return CardRead::kNoMemory;
    }
    const char* input = reportInputName(path);
    ByteBuffer bytes{nullptr, 0, 0};
    bool noMemory = false;
    bool read = readWholeFile(path, &bytes, &noMemory);
    if (read) {
        card->digest = sha256Of(bytes.bytes, bytes.length);
        noMemory = !readCardText(bytes, &card->contact, &card->uid);
    }
    reportInputName(input);
    releaseBytes(&bytes);
    heapRelease(path);
    if (noMemory) {
        return CardRead::kNoMemory;
    }
    return card->contact != nullptr ? CardRead::kOneCard : CardRead::kNotOneCard;
}

void releaseCardFolder(CardFolder* cards) {
    for (int i = 0; i < cards->count; ++i) {
        CardFile& card = cards->cards[i];
        heapRelease(card.name);
        heapRelease(card.uid);
        if (card.contact != nullptr) {
            freeContact(card.contact);
        }
    }
    heapRelease(cards->cards);
    *cards = CardFolder{nullptr, 0, 0};
}

bool sameContact(const Contact* one, const Contact* other) {
    if (one->attrsize != other->attrsize || std::strcmp(one->last, other->last) != 0 ||
        std::strcmp(one->first, other->first) != 0 || std::strcmp(one->phone, other->phone) != 0) {
        return false;
    }
    for (int i = 0; i < one->attrsize; ++i) {
        if (std::strcmp(one->list[i].name, other->list[i].name) != 0 ||
            std::strcmp(one->list[i].value, other->list[i].value) != 0) {
            return false;
        }
    }
    return true;
}

bool newUuid(char (&text)[kUuidSize + 1]) {
    unsigned char bytes[kUuidBytes];
    FILE* random = std::fopen("/dev/urandom", "rb");
    if (random == nullptr) {
        return false;
    }
    bool read = std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
    std::fclose(random);
    if (!read) {
        return false;
    }
    bytes[kVersionByte] =
        static_cast<unsigned char>((bytes[kVersionByte] & kVersionMask) | kVersion4);
    bytes[kVariantByte] =
        static_cast<unsigned char>((bytes[kVariantByte] & kVariantMask) | kVariantBits);
    static const char kDigits[] = "0123456789abcdef";
    std::size_t at = 0;
    for (int i = 0; i < kUuidBytes; ++i) {
        if (std::find(std::begin(kUuidGroupEnds), std::end(kUuidGroupEnds), i) !=
            std::end(kUuidGroupEnds)) {
            text[at++] = '-';
        }
        text[at++] = kDigits[bytes[i] >> kNibbleBits];
        text[at++] = kDigits[bytes[i] & kNibbleMask];
    }
    text[at] = '\0';
    return true;
}

bool syncFolder(const char* folder) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

bool parseCardRecord(ByteBuffer* bytes, CardRecord* record) {
    record->text = *bytes;
    *bytes = ByteBuffer{nullptr, 0, 0};
    if (!appendByte(&record->text, '\0')) {
        return false;
    }
    int room = 0;
    char* line = record->text.bytes;
    char* end = record->text.bytes + record->text.length - 1;
    while (line < end) {
        char* newline =
            static_cast<char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        char* next = newline != nullptr ? newline + 1 : end;
        if (newline != nullptr) {
            *newline = '\0';
        }
        RecordEntry entry{};
        if (static_cast<std::size_t>(next - line) > kSha256HexSize + 2 &&
            recordLine(line, &entry)) {
            if (record->count == room) {
                void* grown = growArray(record->entries, &room, kFirstRoom, sizeof(RecordEntry));
                if (grown == nullptr) {
                    return false;
                }
                record->entries = static_cast<RecordEntry*>(grown);
            }
            record->entries[record->count++] = entry;
        }
        line = next;
    }
    if (record->count > 0) {
        std::sort(record->entries, record->entries + record->count, byName);
    }
    return true;
}

bool readCardRecord(const char* folder, CardRecord* record) {
    char* path = cardPath(folder, kRecordName);
    if (path == nullptr) {
        return false;
    }
    ByteBuffer bytes{nullptr, 0, 0};
    bool noMemory = false;
    bool read = readWholeFile(path, &bytes, &noMemory);
    heapRelease(path);
    if (!read) {
        releaseBytes(&bytes);
        return !noMemory;
    }
    return parseCardRecord(&bytes, record);
}

bool recordHolds(const CardRecord& record, const char* name, const Sha256& digest) {
    RecordEntry wanted{name, nullptr};
    const RecordEntry* begin = record.entries;
    const RecordEntry* end = begin + record.count;
    const RecordEntry* found = std::lower_bound(begin, end, wanted, byName);
    if (found == end || std::strcmp(found->name, name) != 0) {
        return false;
    }
    char hex[kSha256HexSize + 1];
    sha256Hex(digest, hex);
    return std::memcmp(found->hex, hex, kSha256HexSize) == 0;
}

void releaseCardRecord(CardRecord* record) {
    releaseBytes(&record->text);
    heapRelease(record->entries);
    *record = CardRecord{ByteBuffer{nullptr, 0, 0}, nullptr, 0};
}
