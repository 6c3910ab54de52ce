// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer of the list's display and of the contacts file's writer.
//
// Output is gathered in one of two buffers. When it fills, a writer thread
// writes it while the next is gathered, so that a long list's walk and the
// kernel's copy of what it made overlap. An output shorter than one buffer
// never starts the thread; when the thread cannot be started, each full
// buffer is written where it fills. The bytes reach the stream in the order
// they were given either way.
#include "format/output_buffer.h"

#include <pthread.h>

#include <cstring>

namespace {

constexpr int kBufferCount = 2;  // one gathered while the other is written

// The output being gathered; beginOutput, outputRoom, putBytes and endOutput
// change it, on the caller's thread only.
FILE* target = nullptr;    // where the gathered bytes go, null between outputs
int filling = 0;           // the buffer being gathered
std::size_t gathered = 0;  // bytes waiting at the start of that buffer
bool shortWrite = false;   // a write on the caller's thread since beginOutput fell short
char bytes[kBufferCount][kOutputBufferSize];

// The writer thread and the piece handed to it, guarded by `lock`.
struct Writer {
    pthread_mutex_t lock;
    pthread_cond_t changed;  // a piece was handed over or written, or the end called for
    pthread_t thread;
    bool running = false;         // the thread is started and not yet joined
    const char* piece = nullptr;  // the bytes to write, null when the writer is idle
    std::size_t length = 0;
    bool ending = false;      // the writer is to end once idle
    bool shortWrite = false;  // a write on the thread fell short
};
Writer writer{PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {}};

// Writes `length` bytes to `stream`; false when the write fell short.
bool writeBytes(FILE* stream, const char* data, std::size_t length) {
    return length == 0 || std::fwrite(data, 1, length, stream) == length;
}

// The writer thread: writes each piece handed over until told to end.
void* writeHandedPieces(void* /*unused*/) {
    pthread_mutex_lock(&writer.lock);
    while (true) {
        while (writer.piece == nullptr && !writer.ending) {
            pthread_cond_wait(&writer.changed, &writer.lock);
        }
        if (writer.piece == nullptr) {
            break;
        }
        const char* piece = writer.piece;
        std::size_t length = writer.length;
        pthread_mutex_unlock(&writer.lock);
        bool whole = writeBytes(target, piece, length);
        pthread_mutex_lock(&writer.lock);
        writer.shortWrite = writer.shortWrite || !whole;
        writer.piece = nullptr;
        pthread_cond_broadcast(&writer.changed);
    }
    pthread_mutex_unlock(&writer.lock);
    return nullptr;
}

// Waits until the writer has written what it was handed, if it runs.
void waitForWriter() {
    if (!writer.running) {
        return;
    }
    pthread_mutex_lock(&writer.lock);
    while (writer.piece != nullptr) {
        pthread_cond_wait(&writer.changed, &writer.lock);
    }
    pthread_mutex_unlock(&writer.lock);
}

// Ends the writer once it has written everything, taking its short writes.
void endWriter() {
    if (!writer.running) {
        return;
    }
    pthread_mutex_lock(&writer.lock);
    writer.ending = true;
    pthread_cond_broadcast(&writer.changed);
    pthread_mutex_unlock(&writer.lock);
    pthread_join(writer.thread, nullptr);
    writer.running = false;
    writer.ending = false;
    shortWrite = shortWrite || writer.shortWrite;
    writer.shortWrite = false;
}

// Writes `length` bytes on this thread, after everything handed over.
void writeHere(const char* data, std::size_t length) {
    if (target == nullptr) {
        return;
    }
    waitForWriter();
    shortWrite = !writeBytes(target, data, length) || shortWrite;
}

// Hands the gathered buffer to the writer and goes on in the other one; it
// is written here instead when the writer cannot be started.
void handOver() {
    if (gathered == 0 || target == nullptr) {
        gathered = 0;
        return;
    }
    if (!writer.running) {
        writer.running = pthread_create(&writer.thread, nullptr, writeHandedPieces, nullptr) == 0;
    }
    if (!writer.running) {
        writeHere(bytes[filling], gathered);
        gathered = 0;
        return;
    }
    waitForWriter();  // the other buffer is free again once its piece is written
    pthread_mutex_lock(&writer.lock);
    writer.piece = bytes[filling];
    writer.length = gathered;
    pthread_cond_broadcast(&writer.changed);
    pthread_mutex_unlock(&writer.lock);
    filling = (filling + 1) % kBufferCount;
    gathered = 0;
}

// Writes everything gathered and handed over, the thread ended.
void writeAll() {
    writeHere(bytes[filling], gathered);
    gathered = 0;
    endWriter();
}

}  // namespace

void beginOutput(FILE* stream) {
    writeAll();
    target = stream;
    shortWrite = false;
}

char* outputRoom(std::size_t length) {
    if (length > kOutputBufferSize - gathered) {
        handOver();
        if (length > kOutputBufferSize) {
            return nullptr;
        }
    }
    char* room = bytes[filling] + gathered;
    gathered += length;
    return room;
}

void putBytes(const char* data, std::size_t length) {
    char* room = outputRoom(length);
    if (room == nullptr) {
        writeHere(data, length);  // larger than a buffer: written as it is
        return;
    }
    std::memcpy(room, data, length);
}

bool endOutput() {
    writeAll();
    target = nullptr;
    return !shortWrite;
}
