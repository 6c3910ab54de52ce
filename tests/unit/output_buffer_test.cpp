// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer: output longer than the buffer is written each time it
// fills, and pieces larger than the buffer are written as they are. Whatever
// the mix, the stream must get every byte in the order given, and a stream
// that refuses bytes must be reported.
#include "format/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/contacts_file_writer.h"
#include "format/records.h"
#include "test_support.h"

namespace {

// A piece of output: its length, and whether it goes in as a text (up to
// its NUL) or as bytes of a given length.
struct Piece {
    std::size_t length;
    bool asText;
};

// `length` bytes that differ from those of any other piece of a recipe, so
// that pieces swapped or written twice show.
std::string pieceBytes(std::size_t index, std::size_t length) {
    std::string bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes += static_cast<char>('A' + (index * 7 + i) % 26);
    }
    return bytes;
}

// Gives `pieces` to the output bound for `out`; what they hold, in order.
std::string gather(const std::vector<Piece>& pieces) {
    std::string given;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        std::string bytes = pieceBytes(index, pieces[index].length);
        given += bytes;
        if (pieces[index].asText) {
            putTexts(bytes.c_str());
        } else {
            putBytes(bytes.data(), bytes.size());
        }
    }
    return given;
}

std::string contents(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

// Many small pieces, crossing a buffer's end again and again.
std::vector<Piece> smallPieces(std::size_t count, std::size_t length) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back({length + i % 13, i % 2 == 0});
    }
    return pieces;
}

TEST(OutputBufferTest, EveryByteReachesTheStreamInTheOrderGiven) {
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
    };
    std::vector<Piece> mixed = smallPieces(3000, 180);
    mixed.insert(mixed.begin() + 1000, {kOutputBufferSize + 17, false});
    mixed.insert(mixed.begin() + 2000, {3 * kOutputBufferSize, true});
    const std::vector<Case> cases = {
        {"less than a buffer", smallPieces(50, 100)},
        {"exactly one buffer", {{kOutputBufferSize - 100, true}, {100, false}}},
        {"one byte more than a buffer", {{kOutputBufferSize, true}, {1, true}}},
        {"many buffers of small pieces", smallPieces(20000, 90)},
        {"a piece larger than a buffer first", {{2 * kOutputBufferSize + 5, true}, {10, false}}},
        {"a piece larger than a buffer after others",
         {{1000, true}, {kOutputBufferSize + 1, false}}},
        {"pieces larger than a buffer among small ones", mixed},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        beginOutput(file);
        std::string given = gather(c.pieces);
        EXPECT_TRUE(endOutput());
        EXPECT_EQ(contents(file), given);
        std::fclose(file);
    }
}

TEST(OutputBufferTest, LinesOfShortPiecesArriveWholeWhereverTheBufferFills) {
    // Lines of seven pieces of 0 to 40 bytes each, as a listing's lines are
    // made, many buffers' worth: every length a short piece can have, and
    // lines that no longer fit in what is left of the buffer.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    beginOutput(file);
    std::string given;
    constexpr std::size_t kLinePieces = 7;
    std::vector<std::string> texts(kLinePieces);
    for (std::size_t line = 0; given.size() < 3 * kOutputBufferSize; ++line) {
        OutputPiece pieces[kLinePieces];
        for (std::size_t i = 0; i < kLinePieces; ++i) {
            texts[i] = pieceBytes(line + i, (line * 5 + i * 11) % 41);
            pieces[i] = {texts[i].data(), texts[i].size()};
            given += texts[i];
        }
        putPieces(pieces, kLinePieces);
    }
    EXPECT_TRUE(endOutput());
    EXPECT_EQ(contents(file), given);
    std::fclose(file);
}

TEST(OutputBufferTest, AShortTextIsCopiedFromItsOwnBytesUpToTheBuffersEnd) {
    // Each text lies in a block of exactly its own bytes, so that the
    // sanitizer build sees any read past them. It goes in once where it fills
    // the buffer to its very end, and twice in the buffer's middle, where the
    // second copy must start where the first one ended.
    for (std::size_t length = 0; length <= kBitCopyLimit + 1; ++length) {
        SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
        std::string bytes = pieceBytes(length, length);
        std::vector<char> text(bytes.begin(), bytes.end());
        for (std::size_t before : {kOutputBufferSize - length, kOutputBufferSize / 2}) {
            FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            beginOutput(file);
            std::string filler = pieceBytes(0, before);
            putBytes(filler.data(), filler.size());
            OutputPiece pieces[] = {{text.data(), text.size()}, {text.data(), text.size()}};
            putPieces(pieces, before == kOutputBufferSize - length ? 1 : 2);
            EXPECT_TRUE(endOutput());
            std::string expected = filler + bytes;
            if (before != kOutputBufferSize - length) {
                expected += bytes;
            }
            EXPECT_EQ(contents(file), expected);
            std::fclose(file);
        }
    }
}

TEST(OutputBufferTest, AStreamThatRefusesBytesIsReportedHoweverLongTheOutput) {
    const std::vector<std::vector<Piece>> recipes = {
        smallPieces(10, 50),
        smallPieces(20000, 90),
        {{kOutputBufferSize + 3, false}},
    };
    for (const std::vector<Piece>& pieces : recipes) {
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::setvbuf(full, nullptr, _IONBF, 0);
        beginOutput(full);
        gather(pieces);
        EXPECT_FALSE(endOutput());
        std::fclose(full);
    }
    // The next output starts clean.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    beginOutput(file);
    std::string given = gather(smallPieces(5000, 100));
    EXPECT_TRUE(endOutput());
    EXPECT_EQ(contents(file), given);
    std::fclose(file);
}

TEST(OutputBufferTest, AnOutputBegunBeforeTheLastEndedWritesTheLastOneFirst) {
    FILE* first = std::tmpfile();
    FILE* second = std::tmpfile();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    beginOutput(first);
    std::string toFirst = gather(smallPieces(8000, 100));
    beginOutput(second);
    std::string toSecond = gather(smallPieces(10, 100));
    EXPECT_TRUE(endOutput());
    EXPECT_EQ(contents(first), toFirst);
    EXPECT_EQ(contents(second), toSecond);
    std::fclose(first);
    std::fclose(second);
}

TEST(ContactsFileWriterTest, TextsEndingAtAPageBeforeOneThatCannotBeReadAreWrittenWhole) {
    // The lengths run across the size of the writer's wide copies, on both
    // sides of where a text's next bytes still lie in its own page.
    forTextsEndingAtAPage(outputtext::kWideCopy + 2, [](char* text, const std::string& bytes) {
        attribute entry{text, text};
        Contact contact{text, text, text, 1, &entry, nullptr, nullptr};
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        beginContactsFile(file);
        writeContactElement(&contact);
        EXPECT_TRUE(endContactsFile(file));
        EXPECT_EQ(contents(file), "<contacts>\n\t<contact>\n\t\t<lastname>" + bytes +
                                      "</lastname>\n\t\t<firstname>" + bytes +
                                      "</firstname>\n\t\t<phone>" + bytes + "</phone>\n\t\t<" +
                                      bytes + ">" + bytes + "</" + bytes +
                                      ">\n\t</contact>\n</contacts>\n");
        std::fclose(file);
    });
}

}  // namespace
