// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a vdir into a list: its cards in file-name order, and the record of
// those read, which a later write of the folder prunes by.
#include <cstdio>
#include <cstring>

#include "convert/byte_buffer.h"
#include "convert/convert.h"
#include "convert/vdir.h"
#include "convert/vdir_folder.h"
#include "format/file_replace.h"
#include "format/heap.h"

namespace {

// The record of the cards the last readVdir took, as the record file's
// bytes; written by readVdir (recordCard), released by releaseVdirRecord.
ByteBuffer recordText{nullptr, 0, 0};

// Adds "HEX  NAME\n" for one card read. A name holding a line break cannot
// stand on a line: such a card is not recorded, and so is never pruned.
bool recordCard(const CardFile& card) {
    if (std::strchr(card.name, '\n') != nullptr) {
        return true;
    }
    char hex[kSha256HexSize + 1];
    sha256Hex(card.digest, hex);
    return appendText(&recordText, hex) && appendText(&recordText, "  ") &&
           appendText(&recordText, card.name) && appendByte(&recordText, '\n');
}

bool writeRecordText(FILE* out, void* /*context*/) {
    return recordText.length == 0 ||
           std::fwrite(recordText.bytes, 1, recordText.length, out) == recordText.length;
}

// Reads every listed card; false when memory ran out.
bool readCards(const char* folder, CardFolder* cards, ContactBatch* batch,
               ProgressReport progress) {
    for (int i = 0; i < cards->count; ++i) {
        CardFile& card = cards->cards[i];
        CardRead read = readCardFile(folder, &card);
        if (read == CardRead::kNoMemory) {
            return false;
        }
        if (read == CardRead::kNotOneCard) {
            char* path = cardPath(folder, card.name);
            if (path == nullptr) {
                return false;
            }
            reportCard(path, nullptr, "cannot be read as one card, left out");
            heapRelease(path);
            continue;
        }
        // The batch takes the contact over, or releases it when it cannot.
        Contact* contact = card.contact;
        card.contact = nullptr;
        if (!keepContact(batch, contact) || !recordCard(card)) {
            return false;
        }
        if (progress != nullptr) {
            progress(batch->count);
        }
    }
    return true;
}

}  // namespace

ReadResult readVdir(const char* folder, ContactBatch* batch, ProgressReport progress) {
    releaseVdirRecord();
    CardFolder cards{nullptr, 0, 0};
    if (!listCardFiles(folder, &cards)) {
        releaseCardFolder(&cards);
        return ReadResult::kRefused;
    }
    FieldReports before = setFieldReports(FieldReports::kKeptInCards);
    bool read = readCards(folder, &cards, batch, progress);
    setFieldReports(before);
    releaseCardFolder(&cards);
    return read ? ReadResult::kRead : ReadResult::kNoMemory;
}

bool writeVdirRecord(const char* path) {
    switch (replaceFile(path, writeRecordText, nullptr)) {
        case ReplaceResult::kReplaced:
            return true;
        case ReplaceResult::kOpenFailed:
            reportPathMessage(path, "cannot be created", nullptr);
            return false;
        case ReplaceResult::kWriteFailed:
            break;
        case ReplaceResult::kNotSynced:
            reportPathMessage(path, "written, but cannot be synced to disk", nullptr);
            return false;
    }
    reportPathMessage(path, "cannot be written", nullptr);
    return false;
}

void releaseVdirRecord() {
    releaseBytes(&recordText);
}
