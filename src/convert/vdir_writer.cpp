// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a list into a vdir in place. Each card, in file-name order, is matched to the
// first still unmatched contact that reads the same (after the contact's own trip through
// a card); a matched card is never rewritten, so what the list cannot hold stays in it.
// Other contacts get new cards; other cards are kept, or pruned when the record holds them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "convert/byte_buffer.h"
#include "convert/convert.h"
#include "convert/vcard_writer.h"
#include "convert/vdir.h"
#include "convert/vdir_card.h"
#include "convert/vdir_folder.h"
#include "format/file_replace.h"
#include "format/heap.h"

namespace {

// The counts of the last writeVdir, for printVdirSummary; written by writeVdir.
long cardsKept = 0;     // cards that matched a contact, untouched
long cardsAdded = 0;    // new cards written
long cardsRemoved = 0;  // cards pruned
long cardsOutside = 0;  // cards of no contact, kept

constexpr mode_t kFolderMode = 0777;  // a new folder's mode before the umask
constexpr char kCardEnd[] = "END:VCARD\r\n";
constexpr char kUuidScheme[] = "urn:uuid:";
constexpr int kNameAttempts = 8;  // new UUIDs tried for a free file name
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;  // FNV-1a
constexpr std::uint64_t kHashFactor = 1099511628211ULL;
constexpr int kSummarySize = 128;  // the summary line: four counts and their words

// One contact of the list, as its trip through a card gives it back.
struct ListEntry {
    std::uint64_t hash;  // of the contact read back
    long index;          // its place in the list
    Contact* readBack;   // the contact read back; owned here
    bool matched;        // a card matched it
};

// Everything one write of a folder holds.
struct FolderWrite {
    const char* folder;        // the folder's name as given
    Contact* const* contacts;  // the list, in list order
    long count;                // contacts in it
    CardFolder cards;          // the folder's card files, in name order
    ListEntry* entries;        // one per contact, in (hash, index) order
    const char** cardUids;     // the cards' UIDs, sorted
    long cardUidCount;         // entries of cardUids
    const char** contactUids;  // the contacts' first non-empty uid attributes, sorted
    long contactUidCount;      // entries of contactUids
    ProgressReport progress;   // told the cards kept and added so far; may be null
};

std::uint64_t hashText(std::uint64_t hash, const char* text) {
    for (const char* c = text;; ++c) {
        hash = (hash ^ static_cast<unsigned char>(*c)) * kHashFactor;
        if (*c == '\0') {
            return hash;
        }
    }
}

std::uint64_t hashContact(const Contact* contact) {
    std::uint64_t hash = hashText(kHashStart, contact->last);
    hash = hashText(hashText(hash, contact->first), contact->phone);
    for (int i = 0; i < contact->attrsize; ++i) {
        hash = hashText(hashText(hash, contact->list[i].name), contact->list[i].value);
    }
    return hash;
}

bool entryBefore(const ListEntry& one, const ListEntry& other) {
    return one.hash != other.hash ? one.hash < other.hash : one.index < other.index;
}

bool textBefore(const char* one, const char* other) {
    return std::strcmp(one, other) < 0;
}

void* allocateArray(long count, std::size_t size) {
    void* array = heapAllocate(size * static_cast<std::size_t>(count > 0 ? count : 1));
    if (array == nullptr) {
        reportMessage("Error allocating memory");
    }
    return array;
}

// The value of a contact's first non-empty uid attribute, or null.
const char* uidAttributeOf(const Contact* contact) {
    const attribute* uid = firstUidAttribute(contact);
    return uid != nullptr ? uid->value : nullptr;
}

// ---- Matching ---------------------------------------------------------------------------

// Sends each contact through a card and back; false when memory ran out.
bool readBackContacts(FolderWrite& write) {
    write.entries = static_cast<ListEntry*>(allocateArray(write.count, sizeof(ListEntry)));
    if (write.entries == nullptr) {
        return false;
    }
    for (long i = 0; i < write.count; ++i) {
        write.entries[i] = ListEntry{0, i, nullptr, false};
    }
    ByteBuffer card{nullptr, 0, 0};
    bool read = true;
    for (long i = 0; i < write.count && read; ++i) {
        bool noMemory = !cardBytes(write.contacts[i], UidLines::kNone, &card);
        Contact* back = noMemory ? nullptr : contactOfCard(card.bytes, card.length, &noMemory);
        write.entries[i] = ListEntry{back != nullptr ? hashContact(back) : 0, i, back, false};
        read = !noMemory;
    }
    releaseBytes(&card);
    std::sort(write.entries, write.entries + write.count, entryBefore);
    return read;
}

// Matches each readable card to the first unmatched equal contact in list order.
void matchCards(FolderWrite& write) {
    for (int i = 0; i < write.cards.count; ++i) {
        CardFile& card = write.cards.cards[i];
        if (card.contact == nullptr) {
            continue;
        }
        ListEntry wanted{hashContact(card.contact), -1, nullptr, false};
        ListEntry* end = write.entries + write.count;
        for (ListEntry* entry = std::lower_bound(write.entries, end, wanted, entryBefore);
             entry != end && entry->hash == wanted.hash; ++entry) {
            if (!entry->matched && entry->readBack != nullptr &&
                sameContact(entry->readBack, card.contact)) {
                entry->matched = true;
                card.match = entry->index;
                ++cardsKept;
                break;
            }
        }
    }
}

// Reads every card of the folder, quietly: they are only compared.
bool readFolderCards(FolderWrite& write) {
    if (!listCardFiles(write.folder, &write.cards)) {
        return false;
    }
    for (int i = 0; i < write.cards.count; ++i) {
        if (readCardFile(write.folder, &write.cards.cards[i]) == CardRead::kNoMemory) {
            return false;
        }
    }
    return true;
}

// Gathers the UIDs that cards and contacts use; false when memory ran out.
// A card's UID line is taken as its text reads, and its contact's first
// non-empty uid attribute as the reader decoded it (quoted-printable, a
// charset), which a UID line so written reads as; the line alone would miss
// that, and the attribute alone a UID line after an X-CONTACTS uid.
bool gatherUids(FolderWrite& write) {
    write.cardUids =
        static_cast<const char**>(allocateArray(2L * write.cards.count, sizeof(char*)));
    write.contactUids = static_cast<const char**>(allocateArray(write.count, sizeof(char*)));
    if (write.cardUids == nullptr || write.contactUids == nullptr) {
        return false;
    }
    for (int i = 0; i < write.cards.count; ++i) {
        const CardFile& card = write.cards.cards[i];
        const char* decoded = card.contact != nullptr ? uidAttributeOf(card.contact) : nullptr;
        if (card.uid != nullptr) {
            write.cardUids[write.cardUidCount++] = card.uid;
        }
        if (decoded != nullptr) {
            write.cardUids[write.cardUidCount++] = decoded;
        }
    }
    for (long i = 0; i < write.count; ++i) {
        const char* uid = uidAttributeOf(write.contacts[i]);
        if (uid != nullptr) {
            write.contactUids[write.contactUidCount++] = uid;
        }
    }
    std::sort(write.cardUids, write.cardUids + write.cardUidCount, textBefore);
    std::sort(write.contactUids, write.contactUids + write.contactUidCount, textBefore);
    return true;
}

// Whether no card and no other contact uses `uid`.
bool uidIsFree(const FolderWrite& write, const char* uid) {
    const char** cardEnd = write.cardUids + write.cardUidCount;
    if (std::binary_search(write.cardUids, cardEnd, uid, textBefore)) {
        return false;
    }
    const char** contactEnd = write.contactUids + write.contactUidCount;
    auto users = std::equal_range(write.contactUids, contactEnd, uid, textBefore);
    return users.second - users.first == 1;
}

// ---- New cards ----------------------------------------------------------------------------

// Whether `uid` may name a file: A-Z a-z 0-9 _ . - + only, not beginning with '.'.
bool uidNamesFile(const char* uid) {
    if (uid[0] == '.' || uid[0] == '\0') {
        return false;
    }
    for (const char* c = uid; *c != '\0'; ++c) {
        bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                     (*c >= '0' && *c <= '9') || *c == '_' || *c == '.' || *c == '-' || *c == '+';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// FOLDER/STEM.vcf when nothing has that name yet, else null.
char* freeCardPath(const char* folder, const char* stem, bool* noMemory) {
    ByteBuffer name{nullptr, 0, 0};
    char* path = nullptr;
    if (appendText(&name, stem) && appendText(&name, ".vcf") && appendByte(&name, '\0')) {
        path = cardPath(folder, name.bytes);
    }
    releaseBytes(&name);
    *noMemory = path == nullptr;
    struct stat facts {};
    if (path != nullptr && (lstat(path, &facts) == 0 || errno != ENOENT)) {
        heapRelease(path);
        path = nullptr;
    }
    return path;
}

// The path of a new card: named by its UID where it can be, else by new UUIDs.
char* newCardPath(const char* folder, const char* uid, bool* noMemory) {
    char* path = uidNamesFile(uid) ? freeCardPath(folder, uid, noMemory) : nullptr;
    const char* uuid = std::strncmp(uid, kUuidScheme, sizeof kUuidScheme - 1) == 0
                           ? uid + sizeof kUuidScheme - 1
                           : nullptr;
    char fresh[kUuidSize + 1];
    for (int i = 0; path == nullptr && !*noMemory && i < kNameAttempts; ++i) {
        if (uuid == nullptr || i > 0) {
            if (!newUuid(fresh)) {
                return nullptr;
            }
            uuid = fresh;
        }
        path = freeCardPath(folder, uuid, noMemory);
    }
    return path;
}

// Puts "UID:uid" before the card's END:VCARD; false when memory ran out.
bool addUidLine(ByteBuffer* card, const char* uid) {
    std::size_t end = sizeof kCardEnd - 1;
    if (card->length < end) {
        return false;
    }
    card->length -= end;
    return appendText(card, "UID:") && appendText(card, uid) && appendText(card, "\r\n") &&
           appendText(card, kCardEnd);
}

bool writeCardBytes(FILE* out, void* context) {
    const auto* card = static_cast<const ByteBuffer*>(context);
    return std::fwrite(card->bytes, 1, card->length, out) == card->length;
}

// Writes the new card of one contact; false after its message.
bool addCard(const FolderWrite& write, const Contact* contact, ByteBuffer* card) {
    // The first non-empty uid attribute, when no other card or contact has
    // it, is written as the card's UID; else the card gets a new one.
    const char* own = uidAttributeOf(contact);
    bool ownUid = own != nullptr && uidIsFree(write, own);
    if (!cardBytes(contact, ownUid ? UidLines::kFirst : UidLines::kNone, card)) {
        return false;
    }
    char uid[sizeof kUuidScheme + kUuidSize] = "";
    if (!ownUid) {
        char uuid[kUuidSize + 1];
        if (!newUuid(uuid)) {
            reportPathMessage(write.folder, "no random bytes for a new UID", nullptr);
            return false;
        }
        std::snprintf(uid, sizeof uid, "%s%s", kUuidScheme, uuid);
        if (!addUidLine(card, uid)) {
            return false;
        }
    }
    bool noMemory = false;
    char* path = newCardPath(write.folder, ownUid ? own : uid, &noMemory);
    if (path == nullptr) {
        if (!noMemory) {
            reportPathMessage(write.folder, "no free name for a new card", nullptr);
        }
        return false;
    }
    // A card in place but not yet synced is synced with the folder at the
    // end of the write, which tells when that fails.
    ReplaceResult result = replaceFile(path, writeCardBytes, card);
    bool written = result == ReplaceResult::kReplaced || result == ReplaceResult::kNotSynced;
    if (!written) {
        reportPathMessage(
            path, result == ReplaceResult::kOpenFailed ? "cannot be created" : "cannot be written",
            nullptr);
    }
    heapRelease(path);
    return written;
}

// Writes a card for each contact no card matched, in list order.
bool addCards(const FolderWrite& write) {
    bool* matched = static_cast<bool*>(allocateArray(write.count, sizeof(bool)));
    if (matched == nullptr) {
        return false;
    }
    for (long i = 0; i < write.count; ++i) {
        matched[write.entries[i].index] = write.entries[i].matched;
    }
    ByteBuffer card{nullptr, 0, 0};
    bool added = true;
    for (long i = 0; i < write.count && added; ++i) {
        if (!matched[i]) {
            added = addCard(write, write.contacts[i], &card);
            cardsAdded += added ? 1 : 0;
            if (write.progress != nullptr) {
                write.progress(cardsKept + cardsAdded);
            }
        }
    }
    releaseBytes(&card);
    heapRelease(matched);
    return added;
}

// ---- Cards of no contact ----------------------------------------------------------------

// Keeps and reports, or prunes, each card that matched no contact.
bool settleOutsideCards(const FolderWrite& write, bool prune) {
    CardRecord record{ByteBuffer{nullptr, 0, 0}, nullptr, 0};
    if (prune && !readCardRecord(write.folder, &record)) {
        return false;
    }
    bool settled = true;
    for (int i = 0; i < write.cards.count && settled; ++i) {
        const CardFile& card = write.cards.cards[i];
        if (card.match >= 0) {
            continue;
        }
        char* path = cardPath(write.folder, card.name);
        if (path == nullptr) {
            settled = false;
        } else if (card.contact == nullptr) {
            reportCard(path, nullptr, "cannot be read as one card, kept");
            ++cardsOutside;
        } else if (prune && recordHolds(record, card.name, card.digest)) {
            settled = unlink(path) == 0;
            cardsRemoved += settled ? 1 : 0;
            if (!settled) {
                reportPathMessage(path, "cannot be removed", std::strerror(errno));
            }
        } else {
            reportCard(path, card.contact, "not in the list, kept");
            ++cardsOutside;
        }
        heapRelease(path);
    }
    releaseCardRecord(&record);
    return settled;
}

// The folder, made when missing; false after its message.
bool haveFolder(const char* folder) {
    struct stat facts {};
    if (stat(folder, &facts) != 0 && (errno != ENOENT || mkdir(folder, kFolderMode) != 0)) {
        reportPathMessage(folder, "cannot be created", std::strerror(errno));
        return false;
    }
    if (stat(folder, &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        reportPathMessage(folder, "is not a folder", nullptr);
        return false;
    }
    return true;
}

void releaseWrite(FolderWrite& write) {
    for (long i = 0; write.entries != nullptr && i < write.count; ++i) {
        if (write.entries[i].readBack != nullptr) {
            freeContact(write.entries[i].readBack);
        }
    }
    heapRelease(write.entries);
    heapRelease(write.cardUids);
    heapRelease(write.contactUids);
    releaseCardFolder(&write.cards);
}

}  // namespace

bool writeVdir(const char* folder, Contact* const* contacts, long count, bool prune,
               ProgressReport progress) {
    cardsKept = cardsAdded = cardsRemoved = cardsOutside = 0;
    if (!haveFolder(folder)) {
        return false;
    }
    FolderWrite write{folder,  contacts, count,   CardFolder{nullptr, 0, 0}, nullptr, nullptr, 0,
                      nullptr, 0,        progress};
    FieldReports before = setFieldReports(FieldReports::kQuiet);
    bool read = readFolderCards(write) && readBackContacts(write);
    setFieldReports(before);
    bool written = false;
    if (read) {
        matchCards(write);
        written = gatherUids(write) && addCards(write) && settleOutsideCards(write, prune);
    }
    // What was written or removed, up to a failure too, is made to last.
    if (!syncFolder(folder) && written) {
        reportPathMessage(folder, "cannot be synced", nullptr);
        written = false;
    }
    releaseWrite(write);
    return written;
}

void printVdirSummary() {
    char line[kSummarySize];
    std::snprintf(line, sizeof line, "vdir: %ld kept, %ld added, %ld removed, %ld not in the list",
                  cardsKept, cardsAdded, cardsRemoved, cardsOutside);
    printSummaryLine(line);
}
