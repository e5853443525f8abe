// The book builder of the developer program, run as a process: PGN files in
// the forms collections and GUIs write, the weights in the book it writes,
// its answers to bad arguments and broken files, and the engine's book move
// from a book it made.
#include "board/position.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/opening_book.h"
#include "support/engine_process.h"
#include "support/test_setup.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

using test::testEngine;

namespace fs = std::filesystem;

using Result = test::ProgramResult;

// One game of each form: CR LF lines, comments holding brackets, nested
// variations, glued move numbers, glyphs, NAGs, a rest-of-line comment that
// would end the game if it were read, an escape line, castling in both
// spellings, check and mate marks, promotions with and without "=", an
// underpromotion (no engine move), disambiguation by rank, by both and an
// ambiguous one, an illegal move, FEN tags (one of them the start position)
// and empty games.
std::string fixturePgn() {
    const std::string promotion =
        "1. a4 b5 2. axb5 Nc6 3. b6 e6 4. b7 Bb4 5. Nc3 Bxc3 6. dxc3 Nf6 7. ";
    const std::string knights = "1. Nf3 d5 2. Nd4 e5 3. Nb3 Nc6 4. d3 Be6 5. ";
    return "[Event \"Fixture 1\"]\r\n[Site \"?\"]\r\n[Result \"1-0\"]\r\n\r\n"
           "1. e4 {A comment with (parentheses and [brackets]} e5 2. Nf3 Nc6 3. Bb5 a6\r\n"
           "(3... Nf6 4. O-O (4. d3 (4. Qe2 {deep} Bc5) Bc5) Nxe4) 4. Ba4 Nf6 5. O-O 5... Be7 "
           "1-0\r\n"
           "\r\n"
           "% an escape line, ignored\n[Event \"Fixture 2\"]\n[Result \"0-1\"]\n\n"
           "1.e4! e5? 2.Nf3!! Nc6?? 3.Bc4!? Bc5?! $1 4.0-0 $14 4...Nf6 ; to the end 1-0 (\n"
           "5.d3 0-0 0-1\n\n"
           "[Event \"Scholar\"]\n[Result \"1-0\"]\n\n"
           "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6?? 4. Qxf7# 1-0\n\n"
           "[Event \"Fool\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n"
           "[Event \"Promotion\"]\n[Result \"1-0\"]\n\n" +
           promotion + "b8=Q 1-0\n\n[Event \"Promotion\"]\n[Result \"1/2-1/2\"]\n\n" + promotion +
           "b8Q 1/2-1/2\n\n[Event \"Promotion\"]\n[Result \"*\"]\n\n" + promotion +
           "bxa8=N *\n\n[Event \"Promotion\"]\n[Result \"1-0\"]\n\n" + promotion +
           "b8=R Qg5 1-0\n\n"
           "[Event \"Knights\"]\n[Result \"1/2-1/2\"]\n\n" +
           knights + "N1d2 1/2-1/2\n\n[Event \"Knights\"]\n[Result \"1-0\"]\n\n" + knights +
           "Nb1d2 1-0\n\n[Event \"Knights\"]\n[Result \"0-1\"]\n\n" + knights +
           "Nbd2 0-1\n\n"
           "[Event \"File\"]\n[Result \"*\"]\n\n1. Nf3 Nf6 2. d4 d5 3. Nbd2 *\n\n"
           "[Event \"Broken\"]\n[Result \"1-0\"]\n\n1. d4 d5 2. Bb5 e6 1-0\n\n"
           "[Event \"Endgame\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n"
           "[Result \"1-0\"]\n\n1. e4 Kd7 1-0\n\n"
           "[Event \"Standard FEN\"]\n[SetUp \"1\"]\n"
           "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n"
           "[Result \"1/2-1/2\"]\n\n1. d4 e6 2. c4 Bb4+ 1/2-1/2\n\n"
           "[Event \"Empty\"]\n[Result \"*\"]\n\n*\n\n"
           // Tags alone, then the next game's tags: the FEN must not carry over.
           "[Event \"No moves\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
           "[Event \"After\"]\n[Result \"1-0\"]\n\n1. e4 c5 1-0\n";
}

// The key after the coordinate moves from the FEN.
HashKey keyAfter(const std::vector<const char*>& moves, const char* fen = START_FEN) {
    Position& position = testEngine().position;
    test::loadFen(fen);
    for (const char* text : moves) {
        Move move;
        UndoRecord undo;
        EXPECT_TRUE(parseCoordinateMove(position, text, move) && position.makeMove(move, undo))
            << text;
    }
    return position.hashKey;
}

bool isPrime(std::uint32_t n) {
    if (n < 2) return false;
    for (std::uint32_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

class Makebook : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() / ("vardel_makebook_" + std::to_string(::getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    void writeFile(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    Result run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {VARDEL_TOOLS_BINARY, "makebook"});
        return runIn(arguments);
    }

    Result runIn(const std::vector<std::string>& arguments) const {
        return test::runProgram(VARDEL_TOOLS_BINARY, arguments, directory_.string());
    }

    fs::path directory_;
};

TEST_F(Makebook, ReadsEveryPgnFormAndWeightsPositionsByResult) {
    writeFile("fixture.pgn", fixturePgn());
    const std::vector<const char*> promotion = {"a2a4", "b7b5", "a4b5", "b8c6", "b5b6", "e7e6",
                                                "b6b7", "f8b4", "b1c3", "b4c3", "d2c3", "g8f6"};
    const std::vector<const char*> knights = {"g1f3", "d7d5", "f3d4", "e7e5",
                                              "d4b3", "b8c6", "d2d3", "c8e6"};
    const auto with = [](std::vector<const char*> moves, const char* last) {
        moves.push_back(last);
        return moves;
    };
    struct Check {
        std::vector<const char*> moves;
        std::uint32_t weight;
    };
    struct Case {
        std::vector<std::string> options;
        const char* kept;
        std::vector<Check> checks;
        bool faultsWithinLimit = true; // moves past the ply limit are not looked at
    };
    const Case cases[] = {
        {{"--min-games", "1"},
         "positions kept: 58 (reached in at least 1 game within 20 plies)\n",
         {
             // Won by White in three games, lost in one: 3 + 3 + 3 + 1.
             {{"e2e4"}, 10},
             {{"e2e4", "e7e5"}, 5},
             // Only inside a variation.
             {{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6"}, 0},
             {{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"}, 1},
             // After the rest-of-line comment: Black castles and wins.
             {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1", "g8f6", "d2d3", "e8g8"}, 3},
             {{"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"}, 3},
             {{"f2f3", "e7e5", "g2g4", "d8h4"}, 3},
             // Four games, the underpromotion's included: 1 + 2 + 1 + 1.
             {promotion, 5},
             {with(promotion, "b7b8q"), 5},
             {with(promotion, "b7a8n"), 1},
             // The ambiguous game counts up to its last legal move.
             {knights, 6},
             {with(knights, "b1d2"), 5},
             {{"g1f3", "g8f6", "d2d4", "d7d5", "b1d2"}, 1},
             {{"d2d4"}, 5},
             {{"d2d4", "d7d5"}, 1},
             {{"d2d4", "e7e6", "c2c4", "f8b4"}, 2},
             {{"e2e4", "c7c5"}, 1},
         }},
        {{},
         "positions kept: 27 (reached in at least 2 games within 20 plies)\n",
         {{{"e2e4"}, 10},
          {with(promotion, "b7b8q"), 5},
          {with(promotion, "b7a8n"), 0},
          {{"g1f3", "g8f6", "d2d4", "d7d5", "b1d2"}, 0}}},
        {{"--plies", "2", "--min-games", "1"},
         "positions kept: 13 (reached in at least 1 game within 2 plies)\n",
         {{{"e2e4", "e7e5"}, 5}, {{"e2e4", "e7e5", "g1f3"}, 0}},
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back("out.book");
        arguments.push_back("fixture.pgn");
        SCOPED_TRACE(c.kept);
        const Result result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const bool faults = c.faultsWithinLimit;
        EXPECT_EQ(result.err, faults ? "fixture.pgn:game 8: illegal move 'b8=R'\n"
                                       "fixture.pgn:game 11: ambiguous move 'Nbd2'\n"
                                       "fixture.pgn:game 13: illegal move 'Bb5'\n"
                                     : "");
        ASSERT_TRUE(testEngine().openingBook.loadBookFile(path("out.book").c_str()));
        const std::string slots =
            "slots: " + std::to_string(testEngine().openingBook.slotCount) + "\n";
        EXPECT_EQ(result.out, std::string("games read: 18\n"
                                          "skipped, not from the standard start position: 2\n") +
                                  (faults ? "truncated at an illegal move: 2\n"
                                            "truncated at an ambiguous move: 1\n"
                                          : "truncated at an illegal move: 0\n"
                                            "truncated at an ambiguous move: 0\n") +
                                  c.kept + slots + "book written to out.book\n");

        const std::string keptCount = std::string(c.kept).substr(16);
        EXPECT_EQ(testEngine().openingBook.usedSlots, std::stoi(keptCount));
        EXPECT_GE(testEngine().openingBook.slotCount,
                  2u * static_cast<std::uint32_t>(testEngine().openingBook.usedSlots));
        EXPECT_TRUE(isPrime(testEngine().openingBook.slotCount))
            << testEngine().openingBook.slotCount;
        EXPECT_EQ(testEngine().openingBook.gameCount, 16);
        EXPECT_EQ(testEngine().openingBook.plyLimit,
                  c.options.size() > 1 && c.options[0] == "--plies" ? 2 : 20);
        for (const Check& check : c.checks) {
            std::string line;
            for (const char* move : check.moves)
                line += std::string(move) + " ";
            SCOPED_TRACE(line);
            EXPECT_EQ(testEngine().openingBook.weightOf(keyAfter(check.moves)), check.weight);
        }
        // The game from another start position left nothing behind.
        EXPECT_EQ(testEngine().openingBook.weightOf(
                      keyAfter({"e2e4"}, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")),
                  0u);
    }
    testEngine().openingBook.clear();
}

// The engine's own book move in the start position follows the results:
// the same two openings, once with 1. e4 winning and once with 1. d4. The
// games come from two files, and the replies (one game each) are dropped.
TEST_F(Makebook, EngineChoosesTheBetterScoredOpening) {
    struct Case {
        const char* eGames;
        const char* dGames;
        const char* bookMove;
    };
    const Case cases[] = {
        {"1. e4 e5 1-0\n\n1. e4 c5 1-0\n", "1. d4 d5 0-1\n\n1. d4 Nf6 1/2-1/2\n", "e2e4\n"},
        {"1. e4 e5 0-1\n\n1. e4 c5 1/2-1/2\n", "1. d4 d5 1-0\n\n1. d4 Nf6 1-0\n", "d2d4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bookMove);
        writeFile("e4.pgn", c.eGames);
        writeFile("d4.pgn", c.dGames);
        const Result build = run({"vardel.book", "e4.pgn", "d4.pgn"});
        ASSERT_EQ(build.exitCode, 0) << build.err;
        EXPECT_NE(build.out.find("games read: 4\n"), std::string::npos) << build.out;
        EXPECT_NE(build.out.find("positions kept: 2 "), std::string::npos) << build.out;
        const Result move = runIn({VARDEL_TOOLS_BINARY, "bookmove", "startpos"});
        EXPECT_EQ(move.exitCode, 0) << move.err;
        EXPECT_EQ(move.out, c.bookMove);
    }
}

TEST_F(Makebook, BadArgumentsAndUnreadableFilesWriteNoBook) {
    writeFile("games.pgn", "1. e4 e5 1-0\n");
    const std::vector<std::vector<std::string>> usageCases = {
        {},
        {"out.book"},
        {"--plies", "out.book", "games.pgn"},
        {"--plies", "0", "out.book", "games.pgn"},
        {"--plies", "1001", "out.book", "games.pgn"},
        {"--plies", "2x", "out.book", "games.pgn"},
        {"--min-games", "0", "out.book", "games.pgn"},
        {"--min-games", "-1", "out.book", "games.pgn"},
        {"--depth", "3", "out.book", "games.pgn"},
        {"out.book", "games.pgn", "--plies"},
    };
    for (const auto& arguments : usageCases) {
        std::string joined;
        for (const auto& a : arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: makebook"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(path("out.book")));

    fs::create_directories(path("folder.pgn"));
    for (const char* unreadable : {"missing.pgn", "folder.pgn"}) {
        SCOPED_TRACE(unreadable);
        const Result result = run({"out.book", "games.pgn", unreadable});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(unreadable), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("out.book")));
    }
}

// Broken files end in a summary, never a crash or a hang: the games after an
// unclosed variation or a broken tag are still found.
TEST_F(Makebook, BrokenFilesAreReadToTheEnd) {
    std::mt19937 random(20240611);
    const std::string alphabet = "1.e4 Nf3x=Q+#!?$(){}[]\";%\n\r-/*O0";
    std::string noise;
    for (int i = 0; i < 200000; ++i)
        noise += alphabet[random() % alphabet.size()];
    struct Case {
        std::string text;
        int games; // -1: any number
    };
    const Case cases[] = {
        {"1. e4 {never closed\n\n[Event \"x\"]\n1. d4 *\n", 1},
        {"1. e4 (1. d4 d5 (2. c4\n[Event \"x\"]\n1. d4 *\n", 2},
        {"[Event \"unterminated\n1. e4 e5 *\n[Event \"y\"]\n1. d4 *\n", 2},
        {"[Event \"a\"] [Event \"b\"] [Result \"1-0\"]\n1. e4 1-0 1. d4 ) ) *\n", 3},
        {std::string(100000, 'N') + " 1-0\n" + std::string(50000, '(') + "*\n", 2},
        {"1. e4 -- 2. d4 Z0 3. Nf3 ½-½\n", 1},
        {"", 0},
        {"\n\r\n  {only a comment}\n", 0},
        {noise, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        writeFile("broken.pgn", c.text);
        const Result result = run({"--min-games", "1", "out.book", "broken.pgn"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (c.games >= 0) {
            EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
                      "games read: " + std::to_string(c.games) + "\n");
        }
        EXPECT_TRUE(testEngine().openingBook.loadBookFile(path("out.book").c_str()));
    }
    testEngine().openingBook.clear();
}

} // namespace
} // namespace vardel
