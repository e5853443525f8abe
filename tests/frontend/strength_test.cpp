// Limited strength as a GUI meets it: the options and switches over pipes,
// one legal answer to every form of "go" at a level, and games that the seed
// repeats or varies.
#include "board/game.h"
#include "board/position.h"
#include "notation/move_text.h"
#include "support/engine_process.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::EngineProcess;

constexpr int ANSWER_MS = 60000;

// The lines up to and including the first that starts with prefix.
std::vector<std::string> readUntilPrefix(EngineProcess& engine, const std::string& prefix) {
    std::vector<std::string> lines;
    std::string line;
    while (engine.readLine(line, ANSWER_MS)) {
        lines.push_back(line);
        if (line.rfind(prefix, 0) == 0) break;
    }
    return lines;
}

// Whether text is a legal move of the position (FEN) in coordinate notation.
bool isLegalMove(const std::string& fen, const std::string& text) {
    Game record;
    Position board = test::boardFromFen(record, fen);
    MoveList legal;
    legal.generateLegal(board);
    for (int i = 0; i < legal.count; ++i)
        if (coordinateText(legal.entries[i].move) == text) return true;
    return false;
}

// A fresh engine at the given level; Seed when seed is given.
EngineProcess startAtLevel(int elo, const std::string& seed = "") {
    EngineProcess engine(VARDEL_BINARY, {VARDEL_BINARY});
    engine.send("uci");
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_Elo value " + std::to_string(elo));
    if (!seed.empty()) engine.send("setoption name Seed value " + seed);
    engine.send("isready");
    return engine;
}

TEST(StrengthOptions, BadValuesAreClampedOrRefusedWithALine) {
    EngineProcess engine(VARDEL_BINARY, {VARDEL_BINARY});
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok", nullptr, ANSWER_MS));
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"setoption name UCI_Elo value 5000", "info string UCI_Elo 5000 set to 1900"},
        {"setoption name UCI_Elo value -20", "info string UCI_Elo -20 set to 600"},
        {"setoption name UCI_Elo value strong",
         "info string UCI_Elo needs a number from 600 to 1900, not \"strong\""},
        {"setoption name UCI_Elo", "info string UCI_Elo needs a number from 600 to 1900, not \"\""},
        {"setoption name Seed value -1",
         "info string Seed needs a number from 0 to 2147483647, not \"-1\""},
        {"setoption name Seed value 2147483648",
         "info string Seed needs a number from 0 to 2147483647, not \"2147483648\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        engine.send(c.line);
        engine.send("isready");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.readUntil("readyok", &lines, ANSWER_MS));
        EXPECT_EQ(lines, (std::vector<std::string>{c.answer, "readyok"}));
    }
    // Good values are taken without a word; the level then holds in "uci".
    for (const char* line : {"setoption name UCI_Elo value 1000", "setoption name Seed value 7",
                             "setoption name uci_limitstrength value true"})
        engine.send(line);
    engine.send("uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.readUntil("uciok", &lines, ANSWER_MS));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  "option name UCI_LimitStrength type check default true",
                  "option name UCI_Elo type spin default 1000 min 600 max 1900",
                  "option name Seed type spin default 7 min 0 max 2147483647", "uciok"}));
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(ANSWER_MS), 0);
}

TEST(StrengthOptions, CommandLineSwitchesSetTheLevelOrGiveTheUsage) {
    {
        EngineProcess engine(VARDEL_BINARY,
                             {VARDEL_BINARY, "-xboard", "-elo", "900", "-seed", "3"});
        engine.send("protover 2");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.readUntil("feature done=1", &lines, ANSWER_MS));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  "feature option=\"Limit strength -check 1\" option=\"Elo -spin 900 600 1900\" "
                  "option=\"Seed -spin 3 0 2147483647\"");
        // Values that are no number are refused; an Elo beyond the range is clamped.
        engine.send("option Elo=weak");
        engine.send("option Seed=-4");
        engine.send("option Limit strength=maybe");
        std::string line;
        ASSERT_TRUE(engine.readLine(line, ANSWER_MS));
        EXPECT_EQ(line, "Error (option value must be a number from 600 to 1900): Elo=weak");
        ASSERT_TRUE(engine.readLine(line, ANSWER_MS));
        EXPECT_EQ(line, "Error (option value must be a number from 0 to 2147483647): Seed=-4");
        ASSERT_TRUE(engine.readLine(line, ANSWER_MS));
        EXPECT_EQ(line, "Error (option value must be 1 or 0): Limit strength=maybe");
        engine.send("quit");
        EXPECT_EQ(engine.waitForExit(ANSWER_MS), 0);
    }
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"-elo", "5000"},
                                               {"-elo", "599"},
                                               {"-elo", "strong"},
                                               {"-elo"},
                                               {"-seed", "-3"},
                                               {"-seed", "2147483648"},
                                               {"-elo", "1000", "-elo", "1200"}}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        std::vector<std::string> arguments = {VARDEL_BINARY};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        EngineProcess engine(VARDEL_BINARY, arguments);
        EXPECT_EQ(engine.waitForExit(ANSWER_MS), 5);
        EXPECT_NE(engine.allErrors().find("-elo"), std::string::npos);
    }
}

// Every form of "go" at a level gets exactly one "bestmove", with a legal
// move, when the GUI expects it.
TEST(StrengthLevelSearch, EveryGoFormGetsOneLegalBestMove) {
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3";
    EngineProcess engine = startAtLevel(1000);
    ASSERT_TRUE(engine.readUntil("readyok", nullptr, ANSWER_MS));
    const struct {
        const char* go;
        const char* release; // sent after the search has had time to end by itself
    } forms[] = {
        {"go infinite", "stop"},
        {"go ponder wtime 2000 btime 2000", "ponderhit"},
        {"go movetime 300", ""},
        {"go nodes 5000", ""},
        {"go mate 2", ""},
        {"go depth 3", ""},
        {"go wtime 3000 btime 3000 winc 100 binc 100", ""},
        {"go depth 30 wtime 1000 btime 1000", ""},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.go);
        engine.send("position fen " + fen);
        engine.send(form.go);
        if (*form.release) {
            engine.send("isready");
            ASSERT_TRUE(engine.readUntil("readyok", nullptr, ANSWER_MS));
            engine.send(form.release);
        }
        const std::vector<std::string> lines = readUntilPrefix(engine, "bestmove ");
        ASSERT_FALSE(lines.empty());
        const std::string& answer = lines.back();
        ASSERT_EQ(answer.rfind("bestmove ", 0), 0u) << answer;
        const std::string move = answer.substr(9, answer.find(' ', 9) - 9);
        EXPECT_TRUE(isLegalMove(fen, move)) << answer;
        // Nothing more for this "go".
        engine.send("isready");
        std::vector<std::string> after;
        ASSERT_TRUE(engine.readUntil("readyok", &after, ANSWER_MS));
        EXPECT_EQ(after, std::vector<std::string>{"readyok"});
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(ANSWER_MS), 0);
}

// A game the engine plays against itself at a level, each move searched
// with the given "go": the moves in coordinate notation.
std::vector<std::string> selfGame(int elo, const std::string& seed, int plies,
                                  const std::string& go = "go nodes 100000") {
    EngineProcess engine = startAtLevel(elo, seed);
    std::vector<std::string> moves;
    std::string list;
    for (int ply = 0; ply < plies; ++ply) {
        engine.send("position startpos" + (list.empty() ? std::string() : " moves" + list));
        engine.send(go);
        const std::vector<std::string> lines = readUntilPrefix(engine, "bestmove ");
        if (lines.empty()) break;
        const std::string move = lines.back().substr(9);
        moves.push_back(move);
        list += " " + move;
    }
    engine.send("quit");
    engine.waitForExit(ANSWER_MS);
    return moves;
}

// The same seed gives the same game in a fresh process, another seed
// another game.
TEST(StrengthLevelSearch, TheSeedRepeatsAGameAndAnotherSeedVariesIt) {
    const std::vector<std::string> first = selfGame(800, "12345", 12);
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(selfGame(800, "12345", 12), first);
    EXPECT_NE(selfGame(800, "54321", 12), first);
}

// A level's moves come from its node budget, not from its clock: with the
// same seed it plays the same moves with four times the time.
TEST(StrengthLevelSearch, TheSameMovesWithFourTimesTheClock) {
    const std::vector<std::string> fast =
        selfGame(1000, "777", 6, "go wtime 20000 btime 20000 winc 100 binc 100");
    ASSERT_EQ(fast.size(), 6u);
    EXPECT_EQ(selfGame(1000, "777", 6, "go wtime 80000 btime 80000 winc 400 binc 400"), fast);
}

} // namespace
} // namespace vardel
