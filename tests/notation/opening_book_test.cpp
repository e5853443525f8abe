// Loading book files, the open-addressing walk and the choice of the book move.
#include "board/position.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/opening_book.h"
#include "support/log_capture.h"
#include "support/test_setup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

using test::testEngine;

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// Lowest byte first, whatever the byte order of the host: 0x0A0B0C0D is appended as 0D 0C 0B 0A.
void putLittleEndian32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A book file image; slotCountField lets a test announce more slots than it holds.
Bytes bookImage(const std::vector<BookSlot>& slots, std::uint32_t slotCountField,
                std::uint32_t plyLimit = 20, std::uint32_t usedSlots = 0,
                std::uint32_t gameCount = 7) {
    // Six words of four bytes make a 24-byte header, and three words make each slot 12 bytes, so
    // an image with two slots is 48 bytes long. The size tests below rest on these numbers.
    Bytes bytes;
    putLittleEndian32(bytes, 0xDEADBEEF); // reserved, ignored
    putLittleEndian32(bytes, slotCountField);
    putLittleEndian32(bytes, plyLimit);
    putLittleEndian32(bytes, usedSlots);
    putLittleEndian32(bytes, 0xFEEDFACE); // reserved, ignored
    putLittleEndian32(bytes, gameCount);
    for (const BookSlot& slot : slots) {
        // With the low half first and each half little-endian, the eight key bytes in the file
        // read as one little-endian 64-bit number.
        putLittleEndian32(bytes, slot.keyLow);
        putLittleEndian32(bytes, slot.keyHigh);
        putLittleEndian32(bytes, slot.weight);
    }
    return bytes;
}
// Announces the true number of slots. The used-slot field stays 0 even when slots are filled, and
// books built this way still have to load.
Bytes bookImage(const std::vector<BookSlot>& slots) {
    return bookImage(slots, static_cast<std::uint32_t>(slots.size()));
}

BookSlot slotFor(HashKey key, std::uint32_t weight) {
    return {keyLow(key), keyHigh(key), weight};
}

// Linear probing from key mod size, written independently of the engine's walk.
void place(std::vector<BookSlot>& table, HashKey key, std::uint32_t weight) {
    // The weight must not be 0, since 0 marks a free slot and a later call would overwrite the
    // entry. The table needs at least one free slot, or the loop would not end. From the last slot
    // the index wraps to 0: in a table of five, (4 + 1) % 5 = 0.
    std::size_t index = key % table.size();
    while (table[index].weight != 0)
        index = (index + 1) % table.size();
    table[index] = slotFor(key, weight);
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    // Opening the stream this way replaces an earlier file of that name, which lets a loop write
    // one book after another.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The key of the position after playing a move from a FEN.
HashKey keyAfter(const char* fen, const char* text) {
    // Works on the shared engine's board and leaves it at the given FEN, so any position set up
    // before the call is lost.
    Position& position = testEngine().position;
    test::loadFen(fen);
    Move move{};
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks can be used only in functions
    // that return void.
    EXPECT_TRUE(parseCoordinateMove(position, text, move)) << text;
    UndoRecord undo;
    EXPECT_TRUE(position.makeMove(move, undo)) << text;
    // The key has to be copied before the move is taken back, which restores the old one.
    const HashKey key = position.hashKey;
    position.unmakeMove(move, undo);
    return key;
}

// Each test runs in a fresh empty directory, since the engine reads
// "vardel.book" from the current one.
class OpeningBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::initTablesOnce();
        test::notationLogPath();
        previous_ = fs::current_path();
        // Process number and test name together keep tests that run at the same time in separate
        // processes out of each other's directories.
        directory_ = fs::temp_directory_path() /
                     ("vardel_book_test_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process number may have left, so the test
        // starts without a book file.
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        fs::current_path(directory_);
    }
    void TearDown() override {
        // The engine is shared between the tests, so a book left loaded would show up in the next
        // one.
        testEngine().openingBook.clear();
        // Step out of the directory before it is deleted, so that the process is not left with a
        // current directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }

    fs::path previous_;
    fs::path directory_;
};

TEST_F(OpeningBookTest, NoFileLeavesTheBookEmpty) {
    test::LogCapture log;
    testEngine().openingBook.loadBook();
    EXPECT_EQ(log.text(), "Unable to load vardel.book !");
    EXPECT_EQ(testEngine().openingBook.slotCount, 0u);
    test::loadFen(START_FEN);
    // With no slots there is nothing to take the key modulo of, so the lookups must answer 0 and
    // no move for an empty book.
    EXPECT_EQ(testEngine().openingBook.bookWeight(testEngine().position), 0u);
    EXPECT_TRUE(testEngine().openingBook.chooseBookMove(testEngine().position).isNone());
}

TEST_F(OpeningBookTest, HeaderAndSlotsAreReadLittleEndian) {
    const HashKey key = 0x0102030405060708ull;
    std::vector<BookSlot> table(3, BookSlot{0, 0, 0});
    // 256 leaves remainder 1 when divided by 3, so the key has the same remainder as the sum of
    // its bytes, 1 + 2 + ... + 8 = 36. That is 0, so the entry belongs in slot 0.
    table[key % 3] = slotFor(key, 0x0A0B0C0D);
    // The header values differ in each byte, so a swapped field or byte order would show. The
    // used-slot value is far above the three slots, and the loader is expected to store it as it
    // stands.
    writeFile(BOOK_FILE_NAME, bookImage(table, 3, 0x11223344, 0x55667788, 0x7FEEDDCC));
    test::LogCapture log;
    testEngine().openingBook.loadBook();
    EXPECT_EQ(log.text(), "");
    ASSERT_EQ(testEngine().openingBook.slotCount, 3u);
    EXPECT_EQ(testEngine().openingBook.plyLimit, 0x11223344);
    EXPECT_EQ(testEngine().openingBook.usedSlots, 0x55667788);
    EXPECT_EQ(testEngine().openingBook.gameCount, 0x7FEEDDCC);
    EXPECT_EQ(testEngine().openingBook.slots[key % 3].keyLow, 0x05060708u);
    EXPECT_EQ(testEngine().openingBook.slots[key % 3].keyHigh, 0x01020304u);
    EXPECT_EQ(testEngine().openingBook.weightOf(key), 0x0A0B0C0Du);
}

TEST_F(OpeningBookTest, ChoosesTheGreatestWeightFirstGeneratedOnTies) {
    // A book entry belongs to the position a move leads to, not to the move itself, so the weight
    // for e2e4 is stored under the key reached after it.
    const HashKey afterE4 = keyAfter(START_FEN, "e2e4");
    const HashKey afterD4 = keyAfter(START_FEN, "d2d4");
    const HashKey afterNf3 = keyAfter(START_FEN, "g1f3");
    // Each row gives the weights of three first moves, 0 meaning that the move is left out of the
    // book. Read as a signed number, 0xFFFFFFFF would be -1 and lose to 5; here it has to win. In
    // the last row the table still holds the unrelated position, so the book is loaded but knows
    // no move.
    const struct {
        std::uint32_t e4, d4, nf3;
        const char* expected; // nullptr: no book move
    } cases[] = {
        {5, 0, 0, "e2e4"}, {5, 5, 0, "e2e4"},           // e2e4 is generated before d2d4
        {5, 6, 0, "d2d4"}, {5, 0xFFFFFFFFu, 0, "d2d4"}, // weights compare unsigned
        {0, 0, 1, "g1f3"}, {0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.e4 << " " << c.d4 << " " << c.nf3);
        // At most four of the 101 slots get filled, so there is always a free slot for place() to
        // stop at.
        std::vector<BookSlot> table(101, BookSlot{0, 0, 0});
        place(table, 0x1234567887654321ull, 99); // some unrelated position
        // A weight of 0 must not be placed: the slot would still count as free.
        if (c.e4) place(table, afterE4, c.e4);
        if (c.d4) place(table, afterD4, c.d4);
        if (c.nf3) place(table, afterNf3, c.nf3);
        writeFile(BOOK_FILE_NAME, bookImage(table));
        testEngine().openingBook.loadBook();
        ASSERT_EQ(testEngine().openingBook.slotCount, 101u);

        test::loadFen(START_FEN);
        const HashKey keyBefore = testEngine().position.hashKey;
        const Move chosen = testEngine().openingBook.chooseBookMove(testEngine().position);
        // Choosing a move must leave the board as it was: same key, nothing added to the game
        // record, and derived data still consistent.
        EXPECT_EQ(testEngine().position.hashKey, keyBefore);
        EXPECT_EQ(testEngine().game.size(), 0);
        EXPECT_TRUE(testEngine().position.isConsistent());
        if (c.expected) {
            ASSERT_FALSE(chosen.isNone());
            EXPECT_EQ(coordinateText(chosen), c.expected);
        } else {
            EXPECT_TRUE(chosen.isNone()) << coordinateText(chosen);
        }
    }
}

// The walk starts at key mod slotCount, goes up by one with wrap-round, and ends at a match, at an
// empty slot, or after slotCount - 1 slots.
TEST_F(OpeningBookTest, WalkFromTheStartSlot) {
    const HashKey other1 = 0x1111111122222222ull;
    const HashKey other2 = 0x3333333344444444ull;
    constexpr std::uint32_t n = 5;
    // The product is a multiple of 5, so the remainder is 3. The key is 0x2300000003: high half
    // 0x23, low half 3. sameLow below changes the high half to 0x22 and keeps the low one.
    const HashKey wanted = 0x0000000700000000ull * n + 3; // start slot 3 of 5 after the mod
    const std::size_t start = wanted % n;
    // The same low half with another high half is another position.
    const HashKey sameLow = wanted ^ 0x0000000100000000ull;
    // Slots not listed stay empty. In the row on the empty slot, slot 4 is free and the wanted key
    // sits behind it in slot 0, so it is not found. In the full table the walk covers slots 3, 4,
    // 0 and 1, and the wanted key in slot 2 is missed.
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, BookSlot>> slots; // offset from start, slot
        std::uint32_t expected;
    } cases[] = {
        {"at the start slot", {{0, slotFor(wanted, 9)}}, 9},
        {"past an occupied start slot", {{0, slotFor(other1, 4)}, {1, slotFor(wanted, 9)}}, 9},
        {"past two, wrapping round",
         {{0, slotFor(other1, 4)}, {1, slotFor(other2, 4)}, {2, slotFor(wanted, 9)}},
         9},
        {"past a half-matching key", {{0, slotFor(sameLow, 4)}, {1, slotFor(wanted, 9)}}, 9},
        {"an empty slot ends the walk", {{0, slotFor(other1, 4)}, {2, slotFor(wanted, 9)}}, 0},
        {"the slot before the start is never examined",
         {{0, slotFor(other1, 1)},
          {1, slotFor(other2, 1)},
          {2, slotFor(other1 + 1, 1)},
          {3, slotFor(other2 + 1, 1)},
          {4, slotFor(wanted, 9)}},
         0},
        {"absent", {{0, slotFor(other1, 4)}, {1, slotFor(other2, 4)}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BookSlot> table(n, BookSlot{0, 0, 0});
        // With the start at 3, offsets 0 to 4 stand for slots 3, 4, 0, 1 and 2.
        for (const auto& [offset, slot] : c.slots)
            table[(start + offset) % n] = slot;
        const Bytes bytes = bookImage(table);
        ASSERT_TRUE(testEngine().openingBook.loadBookBytes(bytes.data(), bytes.size()));
        EXPECT_EQ(testEngine().openingBook.weightOf(wanted), c.expected);
    }
}

// The walk examines one slot fewer than the table has, which is none here, so even a key stored in
// its own start slot is not found.
TEST_F(OpeningBookTest, OneSlotTableNeverFindsAnything) {
    const HashKey afterE4 = keyAfter(START_FEN, "e2e4");
    writeFile(BOOK_FILE_NAME, bookImage({slotFor(afterE4, 5)}));
    testEngine().openingBook.loadBook();
    ASSERT_EQ(testEngine().openingBook.slotCount, 1u);
    EXPECT_EQ(testEngine().openingBook.weightOf(afterE4), 0u);
    test::loadFen(START_FEN);
    EXPECT_TRUE(testEngine().openingBook.chooseBookMove(testEngine().position).isNone());
}

TEST_F(OpeningBookTest, DamagedFilesLeaveTheBookEmptyWithOneLogLine) {
    const HashKey key = 0x0102030405060708ull;
    // The key is even, so its start slot in a table of two is 0, the one slot the walk looks at.
    // The image has 48 bytes.
    const Bytes good = bookImage({slotFor(key, 3), BookSlot{0, 0, 0}});
    // One byte short of the 24-byte header.
    Bytes truncatedHeader(good.begin(), good.begin() + 23);
    Bytes truncatedSlots(good.begin(), good.end() - 1);
    // The huge count guards the size sum: in 32 bits, 24 + 12 * 0xFFFFFFFF would wrap round to 12,
    // and the 36-byte image would seem long enough.
    const struct {
        const char* name;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {"empty file", {}, " is shorter than its header !\r\n"},
        {"short header", truncatedHeader, " is shorter than its header !\r\n"},
        {"no slots", bookImage({}, 0), " holds no slots !\r\n"},
        {"last slot cut", truncatedSlots, " is shorter than its header announces !\r\n"},
        {"one slot of two", bookImage({slotFor(key, 3)}, 2),
         " is shorter than its header announces !\r\n"},
        {"huge slot count", bookImage({slotFor(key, 3)}, 0xFFFFFFFFu),
         " is shorter than its header announces !\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways in must find the same fault; the log line differs only in how it names the
        // source.
        for (const bool fromFile : {false, true}) {
            // A good book first, so that nothing of it may survive the bad one.
            ASSERT_TRUE(testEngine().openingBook.loadBookBytes(good.data(), good.size()));
            ASSERT_EQ(testEngine().openingBook.weightOf(key), 3u);
            // Started after the good load, so the log text compared below comes from the damaged
            // book alone.
            test::LogCapture log;
            if (fromFile) {
                writeFile(BOOK_FILE_NAME, c.bytes);
                testEngine().openingBook.loadBook();
                EXPECT_EQ(log.text(), std::string("Book file vardel.book") + c.fault);
            } else {
                EXPECT_FALSE(
                    testEngine().openingBook.loadBookBytes(c.bytes.data(), c.bytes.size()));
                EXPECT_EQ(log.text(), std::string("Book file in memory") + c.fault);
            }
            // Count, pointer and lookup are checked together, since a count left beside a released
            // table would send the next lookup into it.
            EXPECT_EQ(testEngine().openingBook.slotCount, 0u);
            EXPECT_EQ(testEngine().openingBook.slots, nullptr);
            EXPECT_EQ(testEngine().openingBook.weightOf(key), 0u);
        }
    }
}

TEST_F(OpeningBookTest, BytesAfterTheLastSlotAreIgnored) {
    const HashKey key = 0x0102030405060708ull;
    Bytes bytes = bookImage({slotFor(key, 3), BookSlot{0, 0, 0}});
    // Five bytes are less than one slot. The header's count decides how much is read, so a longer
    // file is no fault.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    ASSERT_TRUE(testEngine().openingBook.loadBookBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(testEngine().openingBook.slotCount, 2u);
    EXPECT_EQ(testEngine().openingBook.weightOf(key), 3u);
}

TEST_F(OpeningBookTest, UnreadableFileLeavesTheBookEmpty) {
    fs::create_directory(BOOK_FILE_NAME); // opens on some systems, never reads
    test::LogCapture log;
    testEngine().openingBook.loadBook();
    EXPECT_EQ(testEngine().openingBook.slotCount, 0u);
    // Systems differ in whether a directory can be opened for reading, so the failure may come at
    // the opening or at the read, each with its own message.
    const std::string text = log.text();
    EXPECT_TRUE(text == "Unable to load vardel.book !" ||
                text == "Book file vardel.book cannot be read whole !\r\n")
        << text;
}

TEST_F(OpeningBookTest, RandomBytesNeverBreakTheLoader) {
    std::mt19937 random(77);
    for (int round = 0; round < 2000; ++round) {
        // At most 79 bytes, enough for the header and up to four slots: 24 + 4 * 12 = 72.
        Bytes bytes(random() % 80);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random());
        // Half the rounds announce a small table, so that some loads succeed.
        if (bytes.size() >= 8 && round % 2 == 1) {
            // Bytes 4 to 7 are the slot count, lowest byte first, so the announced count becomes 0
            // to 4. A count of 0, or one too large for the bytes present, must still be refused.
            bytes[4] = static_cast<unsigned char>(random() % 5);
            bytes[5] = bytes[6] = bytes[7] = 0;
        }
        if (testEngine().openingBook.loadBookBytes(bytes.data(), bytes.size())) {
            EXPECT_LE(BOOK_HEADER_BYTES + BOOK_SLOT_BYTES * testEngine().openingBook.slotCount,
                      bytes.size());
            // Two 32-bit random numbers make one 64-bit key. The result does not matter; the walk
            // just has to end within a table of random contents.
            testEngine().openingBook.weightOf(random() | static_cast<HashKey>(random()) << 32);
        } else {
            EXPECT_EQ(testEngine().openingBook.slotCount, 0u);
        }
    }
}

// --- the developer tools, run as a user runs them ---

struct RunResult {
    // The exit code is -1 when the command did not end by a normal exit; output and errors hold
    // what it wrote to its two streams.
    int exitCode;
    std::string output;
    std::string errors;
};

std::string readAll(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, with no error of its own.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs vardel-tools in the current directory with the given input.
RunResult runTools(const std::string& arguments, const std::string& input) {
    {
        // The inner block closes the stream, so the input is on disk before the tool starts to
        // read it.
        std::ofstream in("tool_input.txt", std::ios::binary);
        in << input;
    }
    // The quotes keep a path with spaces in one piece, but the arguments are left to the shell to
    // split, so a FEN reaches the tool as several words. The files go to the current directory,
    // which is why this is to be called from the fixture's tests.
    const std::string command = std::string("'") + VARDEL_TOOLS_BINARY + "' " + arguments +
                                " < tool_input.txt > tool_output.txt 2> tool_errors.txt";
    // std::system returns a wait status, not the exit code itself, so it has to be decoded first.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll("tool_output.txt"),
            readAll("tool_errors.txt")};
}

TEST_F(OpeningBookTest, ToolsWriteABookTheEngineReads) {
    if (!fs::exists(VARDEL_TOOLS_BINARY)) GTEST_SKIP() << "vardel-tools not built";
    const char* afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    const char* afterD4 = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1";
    // Each input line is a weight and the FEN of the position after the move. The size argument
    // carries its own leading blank, so an empty string leaves it out. Empty input is valid too:
    // it gives a book from which no move comes.
    const struct {
        std::string lines;
        const char* slots; // table size argument, may be empty
        const char* expected;
    } cases[] = {
        {std::string("5 ") + afterE4 + "\n", "", "e2e4"},
        {std::string("5 ") + afterE4 + "\n5 " + afterD4 + "\n", "", "e2e4"},
        {std::string("5 ") + afterE4 + "\n6 " + afterD4 + "\n", "", "d2d4"},
        // In a table of four both positions start at slot 1: the second walks past the first.
        {std::string("6 ") + afterE4 + "\r\n5 " + afterD4 + "\r\n", " 4", "e2e4"},
        {std::string("5 ") + afterE4 + "\n6 " + afterD4 + "\n", " 4", "d2d4"},
        {std::string("5 ") + afterD4 + "\n6 " + afterE4 + "\n", " 4", "e2e4"},
        {"", "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines + c.slots);
        const RunResult write = runTools(std::string("bookwrite vardel.book") + c.slots, c.lines);
        ASSERT_EQ(write.exitCode, 0) << write.errors;
        // No book is named here: the tool finds the vardel.book that the step before wrote to the
        // current directory.
        const RunResult read = runTools(std::string("bookmove ") + START_FEN, "");
        EXPECT_EQ(read.exitCode, 0) << read.errors;
        EXPECT_EQ(read.output, std::string(c.expected) + "\n");
    }
}

TEST_F(OpeningBookTest, ToolsRejectBadBookLines) {
    if (!fs::exists(VARDEL_TOOLS_BINARY)) GTEST_SKIP() << "vardel-tools not built";
    // Bad weights come first: a word, 0 (which marks a free slot), 4294967296, one more than 32
    // bits hold, and a negative number. Then come a missing FEN, a text that is no board, an
    // unknown side to move, a rank of nine files, and the same position given twice.
    const char* cases[] = {
        "five rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
        "0 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
        "4294967296 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
        "-3 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
        "5\n",
        "5 not/a/board w - - 0 1\n",
        "5 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR x KQkq e3 0 1\n",
        "5 rnbqkbnr/pppppppp/9/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
        "5 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
        "7 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n",
    };
    for (const char* lines : cases) {
        SCOPED_TRACE(lines);
        const RunResult result = runTools("bookwrite vardel.book", lines);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.exitCode, -1); // a signal is a crash
        // The tool must also say why it refused, on the error stream.
        EXPECT_FALSE(result.errors.empty());
    }
    // Both positions start at slot 1 of two, and the walk examines one slot only.
    const RunResult tooSmall =
        runTools("bookwrite vardel.book 2",
                 "5 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"
                 "5 rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1\n");
    // The second position would have to go into the slot that the walk does not reach, so the tool
    // must refuse the size instead of writing a book that cannot find it.
    EXPECT_NE(tooSmall.exitCode, 0);
    EXPECT_NE(tooSmall.exitCode, -1);
    EXPECT_FALSE(runTools("bookwrite", "").errors.empty());
    // A text that is no board gets an answer from bookmove, not a crash.
    for (const char* fen : {"garbage", "8/8/8/8/8/8/8/8 w - - 0 1", ""}) {
        SCOPED_TRACE(fen);
        // The three texts are a plain word, a well-formed FEN without any kings, and no argument
        // at all.
        const RunResult result = runTools(std::string("bookmove ") + fen, "");
        // The exact code 2 tells a refusal from a crash or another failure.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.errors.empty());
    }
}

} // namespace
} // namespace vardel
