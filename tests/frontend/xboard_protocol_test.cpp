// The XBoard conversation: its answers recorded in process where only the
// text matters, the built engine over pipes for the commands and the GUI's
// moves, and whole games under xboard against fairymax.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/evaluation.h"
#include "eval/evaluation_report.h"
#include "frontend/xboard_protocol.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "search/tablebase.h"
#include "search/time_control.h"
#include "support/engine_process.h"
#include "support/played_games.h"
#include "support/recorded_conversation.h"
#include "support/sanitizer_build.h"
#include "support/syzygy_tables.h"
#include "support/test_setup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

using test::EngineProcess;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// In process: the conversation with its output recorded instead of sent.

class RecordingXboard : public XboardProtocol {
  public:
    RecordingXboard() : XboardProtocol(testEngine()) {}
    void sendLine(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

constexpr Move E2E4 = Move::make(11, 27, WHITE_PAWN, WHITE_PAWN, false);
constexpr Move E7E5 = Move::make(51, 35, BLACK_PAWN, BLACK_PAWN, false);
constexpr Move E7E8Q = Move::make(51, 59, WHITE_PAWN, WHITE_QUEEN, false);

PrincipalVariation lineOf(std::initializer_list<Move> moves, int score) {
    PrincipalVariation line;
    for (Move move : moves)
        line.moves[line.length++] = move;
    line.score = score;
    return line;
}

TEST(XboardThinkingLine, NumbersRightAlignedInTheirWidths) {
    struct Case {
        int timeMs, depth, selectiveDepth, nodes, score;
        std::initializer_list<Move> moves;
        const char* expected;
    };
    const Case cases[] = {
        {1234, 5, 12, 45678, -35, {E2E4, E7E5}, " 5   -35    123     45678 ( 5/12) Pe2-e4 pe7-e5 "},
        {9, 1, 1, 1, 0, {E2E4}, " 1     0      0         1 ( 1/ 1) Pe2-e4 "},
        // Wider numbers push the columns out rather than being cut.
        {12345678,
         100,
         100,
         1234567890,
         30195,
         {E2E4},
         "100 30195 1234567 1234567890 (100/100) Pe2-e4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(
            thinkingLine(c.timeMs, c.depth, c.selectiveDepth, c.nodes, lineOf(c.moves, c.score)),
            c.expected);
    }
}

TEST(XboardListener, MovesResultsAndPostedLines) {
    RecordingXboard xboard;
    xboard.bestMove(Move{}, Move{}); // after a game result: nothing to play
    xboard.bestMove(E2E4, E7E5);
    xboard.bestMove(E7E8Q, Move{});
    EXPECT_EQ(xboard.lines, (std::vector<std::string>{"move e2e4", "move e7e8q"}));

    xboard.lines.clear();
    for (int code = 0; code <= 7; ++code)
        EXPECT_TRUE(xboard.gameResult(static_cast<ResultCode>(code))) << code;
    EXPECT_EQ(xboard.lines, (std::vector<std::string>{
                                "0-1 {Black mates}", "1-0 {White mates}", "1/2-1/2 {Stalemate}",
                                "1/2-1/2 {Draw by repetition}", "1/2-1/2 {Draw by 50-moves-rule}",
                                "1/2-1/2 {Not enough material}", "resign"}));

    xboard.lines.clear();
    const PrincipalVariation line = lineOf({E2E4, E7E5}, 20);
    xboard.infoString("hidden");
    xboard.searchInfo(100, 3, 4, 500, 5000, line);
    xboard.currentMove(E2E4, 1);
    EXPECT_TRUE(xboard.lines.empty());
    xboard.handleLine("post");
    xboard.infoString("shown %s %d");
    xboard.searchInfo(100, 3, 4, 500, 5000, line);
    xboard.currentMove(E2E4, 1);
    xboard.handleLine("nopost");
    xboard.searchInfo(100, 3, 4, 500, 5000, line);
    EXPECT_EQ(xboard.lines,
              (std::vector<std::string>{"shown %s %d",
                                        " 3    20     10       500 ( 3/ 4) Pe2-e4 pe7-e5 "}));
}

class XboardInProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        test::initTablesOnce();
        testEngine().setStartPosition();
        testEngine().brain.activeTimeControl.store(&testEngine().timeManager);
    }
    void TearDown() override { testEngine().setStartPosition(); }
    RecordingXboard xboard;
};

// "sd" and "st" take one whole number; anything else is logged and changes
// nothing. "st" and "level" replace each other, "new" drops the depth limit.
TEST_F(XboardInProcess, DepthAndTimePerMoveCommands) {
    struct Case {
        const char* line;
        int depthLimit, secondsPerMove, clockSource;
    };
    const int DEFAULT = XboardProtocol::DEFAULT_CLOCK, LEVEL = XboardProtocol::LEVEL_CLOCK,
              MOVE_TIME = XboardProtocol::MOVE_TIME_CLOCK;
    const Case steps[] = {
        {"sd 0", 0, 0, DEFAULT},    {"sd 100", 0, 0, DEFAULT},      {"sd -3", 0, 0, DEFAULT},
        {"sd x", 0, 0, DEFAULT},    {"sd", 0, 0, DEFAULT},          {"sd 3", 3, 0, DEFAULT},
        {"sd 2.5", 3, 0, DEFAULT},  {"sd 99", 99, 0, DEFAULT},      {"st 0", 99, 0, DEFAULT},
        {"st -1", 99, 0, DEFAULT},  {"st 1e3", 99, 0, DEFAULT},     {"st 99999999", 99, 0, DEFAULT},
        {"st 5", 99, 5, MOVE_TIME}, {"level 40 5 0", 99, 5, LEVEL}, {"st 2", 99, 2, MOVE_TIME},
        {"new", 0, 2, MOVE_TIME},   {"sd 1", 1, 2, MOVE_TIME},      {"level 0 1 0", 1, 2, LEVEL},
    };
    for (const Case& c : steps) {
        EXPECT_TRUE(xboard.handleLine(c.line));
        EXPECT_EQ(xboard.depthLimit.load(), c.depthLimit) << c.line;
        EXPECT_EQ(xboard.secondsPerMove.load(), c.secondsPerMove) << c.line;
        EXPECT_EQ(xboard.clockSource.load(), c.clockSource) << c.line;
    }
    EXPECT_EQ(xboard.lines, std::vector<std::string>{}) << "nothing is answered";
}

TEST_F(XboardInProcess, LevelFormsAndMovesToGo) {
    struct Case {
        const char* line;
        int moves, levelTimeMs, incrementMs;
    };
    const Case cases[] = {
        {"level 40 5 0", 40, 300000, 0},
        {"level 0 2:30 12", 0, 150000, 12000},
        {"level 40 0:30.5 2.5", 40, 30000, 2000}, // fractions are dropped
        {"level 40", 40, 0, 0},                   // missing parts read as 0
        {"level 30 2", 30, 120000, 0},
        {"level", 0, 0, 0},
        {"level -5 -1 -2", 0, 0, 0},
        {"level x y z", 0, 0, 0},
        {"level 1 99999999999 99999999999", 1, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(xboard.handleLine(c.line));
        EXPECT_EQ(xboard.levelMoves.load(), c.moves);
        EXPECT_EQ(testEngine().timeManager.levelMoves.load(), c.moves);
        EXPECT_EQ(testEngine().timeManager.levelTime.load(), c.levelTimeMs);
        EXPECT_EQ(xboard.increment(), c.incrementMs);
    }
    EXPECT_TRUE(xboard.lines.empty());

    // 40 moves from move 1: 40 on move 1, 39 on move 2, 40 again on move 41.
    xboard.handleLine("level 40 5 0");
    for (auto [moveNumber, toGo] : {std::pair{1, 40}, {2, 39}, {40, 1}, {41, 40}, {80, 1}}) {
        testEngine().position.moveNumber = moveNumber;
        EXPECT_EQ(xboard.movesToGo(), toGo) << moveNumber;
    }
    testEngine().position.moveNumber = 10;
    xboard.handleLine("level 0 2:30 12");
    EXPECT_EQ(xboard.movesToGo(), 0);
    EXPECT_EQ(xboard.increment(), 12000);
}

TEST_F(XboardInProcess, TimeSetsTheRemainingClockAndSurvivesBadNumbers) {
    struct Case {
        const char* line;
        std::uint32_t remaining;
    };
    const Case cases[] = {
        {"time 6000", 60000},     {"time -5", 0},
        {"time abc", 0},          {"time 99999999999", 2147483647},
        {"time -99999999999", 0}, {"time", 0},
        {"time 12.5", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testEngine().timeManager.remaining.store(777);
        EXPECT_TRUE(xboard.handleLine(c.line));
        EXPECT_EQ(testEngine().timeManager.remaining.load(), c.remaining);
        EXPECT_TRUE(xboard.handleLine("otim -99999999999"));
    }
    EXPECT_TRUE(xboard.lines.empty());
}

TEST_F(XboardInProcess, WhiteAndBlackKeepTheKeysRight) {
    Position& position = testEngine().position;
    ASSERT_TRUE(testEngine().setPosition(
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", true));
    const HashKey pawnKey = position.pawnHashKey;
    xboard.handleLine("black");
    EXPECT_EQ(position.sideToMove, BLACK);
    // The en-passant square belonged to the side that was to move.
    EXPECT_EQ(position.epSquare, NO_SQUARE);
    EXPECT_TRUE(position.isConsistent()) << "keys and derived data as if built from scratch";
    EXPECT_EQ(position.pawnHashKey, pawnKey);
    const HashKey blackKey = position.hashKey;
    xboard.handleLine("black"); // already Black: nothing changes
    EXPECT_EQ(position.hashKey, blackKey);
    xboard.handleLine("white");
    EXPECT_EQ(position.sideToMove, WHITE);
    EXPECT_TRUE(position.isConsistent());
    EXPECT_EQ(position.hashKey, blackKey ^ zobristSide);
    EXPECT_TRUE(xboard.lines.empty());

    // White is in check: with Black to move, Black could take the king.
    ASSERT_TRUE(testEngine().setPosition("k3r3/8/8/8/8/8/8/4K3 w - - 0 1", true));
    const HashKey key = position.hashKey;
    xboard.handleLine("black");
    EXPECT_EQ(position.sideToMove, WHITE);
    EXPECT_EQ(position.hashKey, key);
    EXPECT_EQ(xboard.lines,
              (std::vector<std::string>{"Error (the side not to move would be in check): black"}));
}

TEST_F(XboardInProcess, SideChangeStartsTheHistoryAgain) {
    Position& position = testEngine().position;
    testEngine().setStartPosition();
    for (const char* line : {"e2e4", "e7e5", "black", "undo", "remove"})
        xboard.handleLine(line);
    // The moves led to White's turn: taking them back now would corrupt the board.
    EXPECT_EQ(position.sideToMove, BLACK);
    EXPECT_EQ(testEngine().game.size(), 0);
    EXPECT_TRUE(position.isConsistent());
    xboard.handleLine("d7d5");
    xboard.handleLine("undo");
    EXPECT_EQ(position.sideToMove, BLACK);
    EXPECT_TRUE(position.isConsistent());
    EXPECT_TRUE(xboard.lines.empty());
}

TEST_F(XboardInProcess, RefusedSetboardKeepsThePosition) {
    const std::string kept = "7k/8/8/8/8/8/6q1/7K w - - 0 1";
    ASSERT_TRUE(testEngine().setPosition(kept, true));
    const HashKey key = testEngine().position.hashKey;
    xboard.handleLine("setboard 4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1");
    xboard.handleLine("setboard nonsense");
    EXPECT_EQ(testEngine().position.hashKey, key);
    EXPECT_EQ(xboard.lines, (std::vector<std::string>{
                                "tellusererror Illegal position",
                                "Error (more than two white queens): setboard",
                                "tellusererror Illegal position",
                                "Error (White must have exactly one king): setboard",
                            }));
}

// ---------------------------------------------------------------------------
// Over pipes: the built engine started with -xboard, as a GUI starts it.

// The feature lines that answer "protover 2" (one more with the
// endgame-table prober).
std::size_t featureLineCount() {
    return Tablebases::builtIn() ? 8u : 7u;
}

class XboardProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("vardel_xboard_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // The engine runs in the test's directory; its log is named after
    // argument 0, so it lands there too.
    std::unique_ptr<EngineProcess> start(bool log = false,
                                         const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {(directory / "vardel").string(), "-xboard"};
        if (log) arguments.push_back("-log");
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto engine = std::make_unique<EngineProcess>(VARDEL_BINARY, arguments, directory.string());
        EXPECT_TRUE(engine->started());
        return engine;
    }

    // Sends the lines and a ping; returns what came before the pong. The
    // handler answers in order, so a command's own answers all come first.
    std::vector<std::string> exchange(EngineProcess& engine,
                                      const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            engine.send(line);
        const std::string pong = "pong " + std::to_string(++pings);
        engine.send("ping " + std::to_string(pings));
        std::vector<std::string> answers;
        EXPECT_TRUE(engine.readUntil(pong, &answers, 60000)) << "no " << pong;
        if (!answers.empty()) answers.pop_back();
        return answers;
    }

    // Reads until a line starting with the prefix; all lines read are kept.
    static std::string readUntilPrefix(EngineProcess& engine, const std::string& prefix,
                                       std::vector<std::string>* before = nullptr,
                                       int timeoutMs = 60000) {
        std::string line;
        while (engine.readLine(line, timeoutMs)) {
            if (line.rfind(prefix, 0) == 0) return line;
            if (before) before->push_back(line);
        }
        ADD_FAILURE() << "no line starting with \"" << prefix << "\"";
        return {};
    }

    // The first line of the evaluation report: the game's moves.
    std::string movesLine(EngineProcess& engine) {
        std::vector<std::string> report = exchange(engine, {"eval"});
        return report.empty() ? std::string() : report.front();
    }

    std::string readLog() const {
        std::ifstream in(directory / "vardel.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path directory;
    int pings = 0;
};

// egtpath over XBoard: the Syzygy folders are loaded (the log says what was
// found), other kinds of tables are ignored, and the game goes on.
TEST_F(XboardProcess, EgtpathLoadsSyzygyTables) {
    SKIP_WITHOUT_SYZYGY(folder);
    auto engine = start(true);
    EXPECT_EQ(
        exchange(*engine, {"xboard", "protover 2", "egtpath gaviota /somewhere",
                           "egtpath syzygy /nowhere/at/all", "egtpath", "egtpath syzygy " + folder,
                           "new", "force", "setboard 4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", "sd 4"})
            .back(),
        "feature done=1");
    engine->send("go");
    EXPECT_EQ(readUntilPrefix(*engine, "move "), "move e1d2");
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
    const std::string log = readLog();
    EXPECT_NE(log.find("egtpath ignored, no tables of kind gaviota"), std::string::npos);
    EXPECT_NE(log.find("Syzygy: 0 tables found, largest 0 pieces"), std::string::npos);
    EXPECT_NE(log.find("Syzygy: 70 tables found, largest 4 pieces"), std::string::npos);
    EXPECT_NE(log.find("Treffer Endspieltabellen: "), std::string::npos);
}

// The thinking lines give the tables' verdict at the root, and the engine
// does not give up a game the tables call drawn. KQQvK with the 50-move
// counter at 95: lost for White at first; two plies later the counter runs
// out before Black can mate, a draw, which the evaluation still calls
// hopeless (without tables the engine resigns here).
TEST_F(XboardProcess, TablesGiveTheRootScoreAndNoResignationInADraw) {
    SKIP_WITHOUT_SYZYGY(folder);
    auto engine = start();
    exchange(*engine,
             {"xboard", "protover 2", "egtpath syzygy " + folder, "new", "force", "post", "sd 2"});
    // The move (or the resignation) and the second field of each thinking
    // line before it.
    const auto scores = [&]() {
        std::vector<std::string> found;
        std::string line;
        while (engine->readLine(line, 60000) && line.rfind("move ", 0) != 0 && line != "resign") {
            std::istringstream fields(line);
            std::string depth, score;
            fields >> depth >> score;
            found.push_back(score);
        }
        EXPECT_FALSE(found.empty());
        return std::make_pair(line, found);
    };
    const auto allAre = [](const std::vector<std::string>& found, const std::string& score) {
        return std::all_of(found.begin(), found.end(),
                           [&](const std::string& s) { return s == score; });
    };
    exchange(*engine, {"setboard 8/8/8/3k4/8/8/8/KBN5 w - - 0 1"});
    engine->send("go");
    EXPECT_TRUE(allAre(scores().second, "30100"));
    exchange(*engine, {"force", "setboard 8/8/8/3k4/8/8/8/KNN5 w - - 0 1"});
    engine->send("go");
    EXPECT_TRUE(allAre(scores().second, "0"));

    exchange(*engine, {"force", "setboard 8/8/8/3K4/8/8/8/qq4k1 w - - 95 80"});
    engine->send("go");
    const auto lost = scores();
    EXPECT_TRUE(allAre(lost.second, "-30100"));
    ASSERT_EQ(lost.first.substr(0, 5), "move ");
    engine->send("g1h2");
    const auto drawn = scores();
    EXPECT_TRUE(allAre(drawn.second, "0"));
    EXPECT_EQ(drawn.first.substr(0, 5), "move ");
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

const std::regex THINKING_LINE(R"(^[ \d]\d [ \d-]{4}\d [ \d]{5}\d [ \d]{8}\d \([ \d]\d/[ \d]\d\) )"
                               R"(([PNBRQKpnbrqk][a-h][1-8][-x][a-h][1-8][NBRQnbrq]? )+$)");
const std::regex MOVE_LINE(R"(^move [a-h][1-8][a-h][1-8][nbrq]?$)");

TEST_F(XboardProcess, HandshakeSilentAndUnknownCommands) {
    auto engine = start();
    // The feature list with the engine's option, then its end, so that the
    // GUI need not wait for it.
    std::vector<std::string> features = {
        "feature setboard=1 colors=0",
        "feature analyze=1 option=\"Thinking lines in SAN -check 0\"", "feature smp=1 memory=1",
        "feature variants=\"normal,fischerandom\"", "feature myname=\"Vardel 0.6.34\""};
    if (Tablebases::builtIn()) features.push_back("feature egt=\"syzygy\"");
    features.push_back("feature option=\"Limit strength -check 0\" option=\"Elo -spin 1200 600 "
                       "1900\" option=\"Seed -spin 0 0 2147483647\"");
    features.push_back("feature done=1");
    EXPECT_EQ(exchange(*engine, {"xboard", "protover 2"}), features);
    EXPECT_EQ(exchange(*engine, {"protover 1", "protover 2 ", "accepted setboard", "draw",
                                 "otim 100", "otim garbage", "rejected colors", "random", "easy",
                                 "hard", "post", "nopost", "exit", "result 1-0 {x}", "?", "force"}),
              std::vector<std::string>{});
    // Before any search: no hint, and a status line of zeros naming no move.
    EXPECT_EQ(exchange(*engine, {"hint", "."}), (std::vector<std::string>{"stat01: 0 0 0 0 0 "}));
    EXPECT_EQ(exchange(*engine, {"st 5", "sd 3", "computer", "name fairymax", "Xboard", "QUIT",
                                 "e2e9", "e2e4x", "isready", "variant suicide", "ping"}),
              (std::vector<std::string>{
                  "Error (unknown command): computer", "Error (unknown command): name",
                  "Error (unknown command): Xboard", "Error (unknown command): QUIT",
                  "Error (unknown command): e2e9", "Error (unknown command): e2e4x",
                  "Error (unknown command): isready", "Error (Variant not supported): suicide",
                  "pong "}));
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// Chess960 after "variant fischerandom": castling comes in as O-O and O-O-O
// or as the king taking its rook, and goes out as O-O-O in the move and the
// thinking lines; "new" makes the game standard again, where a Chess960
// board is refused and O-O is the king's two-file step.
TEST_F(XboardProcess, FischerandomCastlingInAndOut) {
    auto engine = start();
    exchange(*engine, {"xboard", "protover 2"});
    EXPECT_EQ(exchange(*engine, {"new", "variant fischerandom", "force",
                                 "setboard 4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", "O-O", "O-O-O"}),
              std::vector<std::string>{"Illegal move: O-O-O"});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: O-O \r");
    EXPECT_EQ(exchange(*engine, {"setboard 4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", "b1a1"}),
              std::vector<std::string>{});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: O-O-O \r");

    // Castling long mates at once.
    engine->send("setboard 2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1");
    engine->send("post");
    engine->send("sd 3");
    engine->send("go");
    std::vector<std::string> thinking;
    EXPECT_EQ(readUntilPrefix(*engine, "move ", &thinking), "move O-O-O");
    ASSERT_FALSE(thinking.empty());
    EXPECT_NE(thinking.back().find(") O-O-O "), std::string::npos) << thinking.back();
    EXPECT_EQ(exchange(*engine, {"force", "nopost"}), std::vector<std::string>{});

    EXPECT_EQ(exchange(*engine, {"new", "setboard 4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1"}),
              (std::vector<std::string>{
                  "tellusererror Illegal position",
                  "Error (Chess960 castling rights in a standard game): setboard"}));
    EXPECT_EQ(exchange(*engine, {"force", "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O"}),
              std::vector<std::string>{});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Ke1-g1 \r");
    EXPECT_EQ(exchange(*engine, {"variant crazyhouse"}),
              std::vector<std::string>{"Error (Variant not supported): crazyhouse"});
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, ForceModeGoNewAndThinkingLines) {
    auto engine = start();
    // The engine starts in force mode: the GUI's moves are only recorded.
    EXPECT_EQ(exchange(*engine, {"new", "force", "e2e4"}), std::vector<std::string>{});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 \r");

    engine->send("post");
    engine->send("level 0 0:01 0");
    engine->send("time 100");
    engine->send("go");
    std::vector<std::string> thinking;
    const std::string answer = readUntilPrefix(*engine, "move ", &thinking);
    EXPECT_TRUE(std::regex_match(answer, MOVE_LINE)) << answer;
    ASSERT_FALSE(thinking.empty());
    for (const std::string& line : thinking)
        EXPECT_TRUE(std::regex_match(line, THINKING_LINE)) << '"' << line << '"';

    // After "new" the engine plays the side not moved by the GUI; with post
    // off a search sends only its move.
    engine->send("nopost");
    engine->send("new");
    engine->send("time 100");
    engine->send("e2e4");
    std::string line;
    ASSERT_TRUE(engine->readLine(line, 60000));
    EXPECT_TRUE(std::regex_match(line, MOVE_LINE)) << line;
    EXPECT_EQ(exchange(*engine, {"force"}), std::vector<std::string>{});
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, MovesWhileThinkingAreRefused) {
    auto engine = start();
    // Playing: a long think, a GUI move in the middle, then "move now".
    engine->send("new");
    engine->send("force");
    engine->send("level 0 60 0");
    engine->send("time 360000");
    engine->send("go");
    EXPECT_EQ(exchange(*engine, {"e7e5"}),
              (std::vector<std::string>{"Error (it's not your turn to move ): e7e5"}));
    engine->send("?");
    EXPECT_TRUE(std::regex_match(readUntilPrefix(*engine, "move "), MOVE_LINE));
    EXPECT_EQ(exchange(*engine, {"force"}), std::vector<std::string>{});
    EXPECT_TRUE(std::regex_match(movesLine(*engine),
                                 std::regex("Z\xFCge: [NP][a-h][1-8][-x][a-h][1-8] \r")))
        << "one move on the board, the refused one not among them";

    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// The colour of the side to move in an analysis: the case of the thinking
// line's first move (capitals for White).
int sideOfThinkingLine(const std::string& line) {
    const std::size_t moves = line.find(") ");
    if (!std::regex_match(line, THINKING_LINE) || moves == std::string::npos) return -1;
    return std::isupper(static_cast<unsigned char>(line[moves + 2])) ? WHITE : BLACK;
}

TEST_F(XboardProcess, AnalysisFollowsTheGuisBoard) {
    auto engine = start();
    // The deepest thinking line seen for the side to move of the board
    // analysed last; lines of the board before may still come before the
    // GUI's command is handled.
    int deepest = 0;
    auto note = [&](const std::string& line, int side) {
        if (sideOfThinkingLine(line) == side) deepest = std::max(deepest, std::stoi(line));
    };
    // Everything the search sends after the GUI's command has been handled
    // belongs to the new board; it also sends thinking lines without "post".
    auto expectAnalysisOf = [&](int side) {
        deepest = 0;
        for (const std::string& line : exchange(*engine, {})) {
            EXPECT_EQ(line.rfind("move ", 0), std::string::npos) << line;
            note(line, side);
        }
        std::string line;
        ASSERT_TRUE(engine->readLine(line, 60000)) << "no thinking line";
        EXPECT_EQ(sideOfThinkingLine(line), side) << line;
        note(line, side);
    };
    exchange(*engine, {"new", "force", "analyze"});
    expectAnalysisOf(WHITE);
    engine->send("e2e4");
    expectAnalysisOf(BLACK);
    engine->send("e7e5");
    expectAnalysisOf(WHITE);
    engine->send("undo");
    expectAnalysisOf(BLACK);

    // "." and "hint" during the analysis use what it has reported: Black's
    // 20 root moves after 1. e4, searched to some depth. The table from the
    // first analysis of this board may have taken it past depth 5 already.
    std::string line;
    while (deepest < 5 && engine->readLine(line, 60000))
        note(line, BLACK);
    ASSERT_GE(deepest, 5) << "the analysis reaches depth 5";
    engine->send(".");
    const std::string status = readUntilPrefix(*engine, "stat01: ");
    std::smatch fields;
    ASSERT_TRUE(
        std::regex_match(status, fields, std::regex(R"(stat01: (\d+) (\d+) (\d+) (\d+) 20 (\S+))")))
        << status;
    EXPECT_GT(std::stoi(fields[2]), 0) << "nodes";
    EXPECT_GE(std::stoi(fields[3]), 4) << "completed depth";
    EXPECT_GE(std::stoi(fields[4]), 1) << "root moves left";
    EXPECT_LE(std::stoi(fields[4]), 20);
    EXPECT_TRUE(fields[5].str()[0] == 'p' || fields[5].str()[0] == 'n') << "a black move";

    // "exit" ends the analysis without a move; the board is the GUI's, and
    // "go" plays for the side to move from it.
    for (const std::string& text : exchange(*engine, {"hint", "exit"}))
        EXPECT_TRUE(sideOfThinkingLine(text) == BLACK || text.rfind("Hint: ", 0) == 0) << text;
    EXPECT_EQ(exchange(*engine, {}), std::vector<std::string>{}) << "the search has ended";
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 \r");
    engine->send("go");
    EXPECT_TRUE(std::regex_match(readUntilPrefix(*engine, "move "), MOVE_LINE));
    EXPECT_TRUE(std::regex_match(movesLine(*engine),
                                 std::regex("Z\xFCge: Pe2-e4 [pn][a-h][1-8][-x][a-h][1-8] \r")));
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// The hand-over between the conversation and the search thread, replayed
// the way pychess drives an analysing engine, with random pauses between the
// lines: "analyze", "force", "setboard" and the game's moves in a burst, and
// for each further move "exit", the empty board, "force", "setboard", "post",
// "analyze". The log holds every line read and every thinking line sent in
// the order they happened: a thinking line whose side to move differs from
// the board of the last line read describes a board the engine had already
// been told to leave. A search started for a board that a later command
// changed must end without reporting. Only lines written between reading a
// command and acting on it may slip through: until the search thread is told
// to stop ("Trying to stop Brainthread."), a new search starts ("Brainthread
// now thinking.") or the next line is read. That instant is as long as the
// scheduler makes it, and on a busy machine the first iterations of a search
// fit in it, so those lines have a bound of their own. At the end the
// analysis must be of the GUI's last board.
TEST_F(XboardProcess, AnalysisHandOverReportsOnlyTheGuisLatestBoard) {
    const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::vector<std::string> game = {"d2d4", "g8f6", "c2c4", "e7e6", "b1c3", "f8b4"};
    std::mt19937 random(20261216);
    const int rounds = test::SANITIZER_BUILD ? 6 : 20;
    int linesSeen = 0, linesOfALeftBoard = 0, linesBeforeTheStop = 0;
    for (int round = 0; round < rounds; ++round) {
        fs::remove(directory / "vardel.log");
        auto engine = start(true);
        auto pause = [&] {
            const int choice = static_cast<int>(random() % 6);
            const int micros[] = {0, 0, 0, 200, 2000, 20000};
            if (micros[choice] > 0) ::usleep(static_cast<useconds_t>(micros[choice]));
        };
        // Every other round with three search threads.
        for (const char* line :
             {"xboard", "protover 2", round % 2 ? "cores 3" : "cores 1", "new", "post", "analyze"})
            engine->send(line);
        pause();
        engine->send("force");
        engine->send("setboard " + startFen);
        const std::size_t burst = 1 + random() % 3;
        for (std::size_t i = 0; i < burst; ++i) {
            pause();
            engine->send(game[i]);
        }
        // Then one move at a time, as pychess sends them once the game runs.
        std::string fen = startFen;
        std::vector<std::string> played(game.begin(), game.begin() + burst);
        for (std::size_t i = burst; i < game.size(); ++i) {
            pause();
            for (const char* line : {"exit", "setboard 8/8/8/8/8/8/8/8 w - - 0 1", "force"})
                engine->send(line);
            engine->send("setboard " + startFen);
            played.push_back(game[i]);
            for (const std::string& move : played)
                engine->send(move);
            engine->send("post");
            engine->send("analyze");
        }
        const int sideToMove = game.size() % 2 == 0 ? WHITE : BLACK;
        // The analysis of the last board reports; nothing of an earlier one
        // comes after the answer to the ping.
        exchange(*engine, {});
        std::string line;
        ASSERT_TRUE(engine->readLine(line, 60000)) << "no thinking line";
        EXPECT_EQ(sideOfThinkingLine(line), sideToMove) << line;
        engine->send("quit");
        ASSERT_EQ(engine->waitForExit(), 0);

        int side = WHITE;
        bool actedOnTheBoard = true; // since the last line that changed it
        std::istringstream log(readLog());
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(" in: setboard ", 0) == 0) {
                side = WHITE;
                actedOnTheBoard = false;
            } else if (line.rfind(" in: ", 0) == 0 &&
                       std::find(game.begin(), game.end(), line.substr(5)) != game.end()) {
                side ^= 1;
                actedOnTheBoard = false;
            } else if (line.rfind(" in: ", 0) == 0 || line == "Trying to stop Brainthread." ||
                       line == "Brainthread now thinking.") {
                actedOnTheBoard = true;
            } else if (line.rfind("out: ", 0) == 0) {
                const int lineSide = sideOfThinkingLine(line.substr(5));
                if (lineSide < 0) continue;
                linesSeen += 1;
                if (lineSide == side) continue;
                if (actedOnTheBoard)
                    linesOfALeftBoard += 1;
                else
                    linesBeforeTheStop += 1;
            }
        }
    }
    EXPECT_GT(linesSeen, 0);
    // Once the engine has acted, only a line already being written when the
    // stop came may still go out. A sanitizer build widens that moment many
    // times over. Every bound is far below a hand-over that serves a stale
    // board or leaves the old search running, which gets about two lines in
    // three wrong.
    const int allowed =
        test::SANITIZER_BUILD ? std::max(6, linesSeen / 4) : std::max(3, linesSeen / 20);
    EXPECT_LE(linesOfALeftBoard, allowed)
        << linesOfALeftBoard << " of " << linesSeen
        << " thinking lines were of a board left after the engine had acted on it";
    EXPECT_LE(linesBeforeTheStop, std::max(6, linesSeen / 4))
        << linesBeforeTheStop << " of " << linesSeen
        << " thinking lines were of a board left before the engine acted on it";
}

// "cores" and "memory" come before a game; they keep the game and an
// analysis going, and a value that cannot be had changes nothing. The
// searches run with three threads: "cores 100" makes 64 of them and "cores 3"
// ends 61 again (64 threads on the sanitizers' slow builds take minutes).
TEST_F(XboardProcess, CoresAndMemorySetTheThreadsAndTheTable) {
    auto engine = start(true);
    EXPECT_EQ(exchange(*engine, {"xboard", "protover 2"}).size(), featureLineCount());
    EXPECT_EQ(exchange(*engine, {"cores 100", "memory 8", "cores 0", "cores x", "memory 0",
                                 "memory 99999999", "cores 3"}),
              std::vector<std::string>{});
    engine->send("new");
    engine->send("post");
    engine->send("sd 6");
    engine->send("e2e4");
    std::vector<std::string> thinking;
    EXPECT_TRUE(std::regex_match(readUntilPrefix(*engine, "move ", &thinking), MOVE_LINE));
    EXPECT_FALSE(thinking.empty());
    // An analysis goes on after the change, with the new count. "new" lifts
    // the depth limit: an analysis to depth 6 could end before the answer to
    // the ping, and then no line would follow it.
    for (const char* command : {"new", "force", "analyze", "cores 2", "memory 4"})
        engine->send(command);
    exchange(*engine, {});
    std::string line;
    ASSERT_TRUE(engine->readLine(line, 60000)) << "no thinking line after the change";
    EXPECT_TRUE(std::regex_match(line, THINKING_LINE)) << line;
    engine->send("exit");
    engine->send("quit");
    ASSERT_EQ(engine->waitForExit(), 0);
    const std::string log = readLog();
    for (const char* expected :
         {"cores ignored, no number from 1 on: 0\r\n", "cores ignored, no number from 1 on: x\r\n",
          "memory 0 cannot be had, the table keeps 262144 entries\r\n",
          "memory 99999999 cannot be had, the table keeps 262144 entries\r\n",
          "cores 100 taken as 64\r\n"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
}

// GNOME Chess sets its levels with "sd" and sends neither "level" nor
// "time": the depth limit holds, and the engine thinks a fixed time a move
// (a twentieth of the clock when "time" says less); "st" is a fixed time.
TEST_F(XboardProcess, DepthLimitAndTheClockWithoutLevel) {
    auto engine = start(true);
    // GNOME Chess's own lines at its level "normal" (no "protover", no
    // "new"), with "post" added to see the depth.
    exchange(*engine, {"xboard", "random", "easy", "sd 2", "post", "force", "e2e4"});
    engine->send("go");
    std::vector<std::string> thinking;
    ASSERT_TRUE(std::regex_match(readUntilPrefix(*engine, "move ", &thinking), MOVE_LINE));
    ASSERT_FALSE(thinking.empty());
    for (const std::string& line : thinking) {
        EXPECT_TRUE(std::regex_search(line, THINKING_LINE)) << line;
        EXPECT_LE(std::stoi(line.substr(0, 2)), 2) << line;
    }
    // A new game drops the depth limit; with a clock of 10 s the engine
    // thinks half a second, then st 1 gives it one second a move.
    exchange(*engine, {"new", "force", "time 1000", "otim 1000"});
    engine->send("go");
    readUntilPrefix(*engine, "move ");
    exchange(*engine, {"st 1", "e7e5"});
    readUntilPrefix(*engine, "move ");
    engine->send("quit");
    ASSERT_EQ(engine->waitForExit(), 0);
    const std::string log = readLog();
    std::vector<std::string> times;
    const std::regex planned("Bedenkzeit je Zug \\(kein level\\): (\\d+)\r");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), planned);
         it != std::sregex_iterator(); ++it)
        times.push_back((*it)[1]);
    EXPECT_EQ(times, (std::vector<std::string>{"5000", "500"})) << "st is no default time";
    EXPECT_EQ(log.find("Angestrebte Bedenkzeit"), std::string::npos) << "no level, no plan";
}

// The thinking lines in the common form, once the GUI has set the option,
// and pychess's way to stop an analysis: its empty board is refused with a
// message that names the board; any other refused board keeps its answer.
TEST_F(XboardProcess, SanThinkingOptionAndTheEmptyBoard) {
    auto engine = start();
    exchange(*engine, {"xboard", "protover 2", "accepted option", "new", "force",
                       "option Thinking lines in SAN=1", "post", "analyze"});
    std::string line;
    const std::regex sanLine(
        R"(^\d+ -?\d+ \d+ \d+ (([NBRQK]?[a-h]?[1-8]?x?[a-h][1-8](=[NBRQ])?|O-O|O-O-O)[+#]? ?)+$)");
    ASSERT_TRUE(engine->readLine(line, 60000));
    EXPECT_TRUE(std::regex_match(line, sanLine)) << line;
    EXPECT_EQ(exchange(*engine, {"exit", "setboard 8/8/8/8/8/8/8/8 w - - 0 1"}).back(),
              "Error (White must have exactly one king): setboard");
    EXPECT_EQ(
        exchange(*engine, {"setboard 8/8/8/8/8/8/8/8 w - - 0 1"}),
        (std::vector<std::string>{"tellusererror Illegal position (empty board 8/8/8/8/8/8/8/8)",
                                  "Error (White must have exactly one king): setboard"}));
    EXPECT_EQ(exchange(*engine, {"setboard 8/8/8/8/8/8/8/7k w - - 0 1"}),
              (std::vector<std::string>{"tellusererror Illegal position",
                                        "Error (White must have exactly one king): setboard"}));
    EXPECT_EQ(exchange(*engine, {"option Thinking lines in SAN=0", "option Hash=4",
                                 "option Thinking lines in SAN=yes"}),
              (std::vector<std::string>{
                  "Error (unknown option): Hash",
                  "Error (option value must be 1 or 0): Thinking lines in SAN=yes"}));
    // Back to the engine's own form.
    engine->send("analyze");
    ASSERT_TRUE(engine->readLine(line, 60000));
    EXPECT_TRUE(std::regex_search(line, THINKING_LINE)) << line;
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// A GUI that sets no engine option (ChessX's XBoard mode rejects them all)
// and reads only SAN lines: started with -san, the engine thinks in SAN
// from the first search on, in analysis and on its own moves.
TEST_F(XboardProcess, SanSwitchGivesSanLinesWithoutAnOption) {
    auto engine = start(false, {"-san"});
    const std::regex sanLine(
        R"(^\d+ -?\d+ \d+ \d+ (([NBRQK]?[a-h]?[1-8]?x?[a-h][1-8](=[NBRQ])?|O-O|O-O-O)[+#]? ?)+$)");
    exchange(*engine, {"xboard", "protover 2", "new", "post", "analyze"});
    std::string line;
    ASSERT_TRUE(engine->readLine(line, 60000));
    EXPECT_TRUE(std::regex_match(line, sanLine)) << line;
    exchange(*engine, {"exit", "new", "st 1"});
    engine->send("go");
    std::vector<std::string> thinking;
    ASSERT_TRUE(std::regex_match(readUntilPrefix(*engine, "move ", &thinking), MOVE_LINE));
    ASSERT_FALSE(thinking.empty());
    for (const std::string& each : thinking)
        EXPECT_TRUE(std::regex_match(each, sanLine)) << each;
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// The GUI takes the turn away while the engine thinks on its move: the
// search ends without a move, and the board stays the GUI's.
TEST_F(XboardProcess, CommandsThatTakeTheTurnAwayDropTheSearch) {
    const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Case {
        std::string command;
        const char* movesAfter; // the game's moves once the command is handled
    };
    const Case cases[] = {
        {"force", "Z\xFCge: Pe2-e4 \r"},  {"undo", "Z\xFCge: \r"},
        {"remove", "Z\xFCge: Pe2-e4 \r"}, {"result 1-0 {White wins}", "Z\xFCge: Pe2-e4 \r"},
        {"new", "Z\xFCge: \r"},           {"setboard " + startFen, "Z\xFCge: \r"},
    };
    auto engine = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The engine plays Black and thinks for a long time on 1. e4.
        exchange(*engine, {"new", "level 0 60 0", "time 360000", "e2e4"});
        EXPECT_EQ(exchange(*engine, {c.command, "force"}), std::vector<std::string>{});
        EXPECT_EQ(movesLine(*engine), c.movesAfter);
    }
    // After "force" the GUI's next move is the one it plays.
    exchange(*engine, {"new", "level 0 60 0", "time 360000", "e2e4"});
    EXPECT_EQ(exchange(*engine, {"force", "e7e5"}), std::vector<std::string>{});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 pe7-e5 \r");
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

// A draw is claimed only where no series of legal moves can mate.
TEST_F(XboardProcess, MaterialDrawClaimedOnlyWhereNoMateIsPossible) {
    struct Case {
        const char* fen;
        const char* answer; // the start of the engine's answer to "go"
    };
    const Case cases[] = {
        {"4k3/8/8/3n4/8/8/3N4/4K3 w - - 0 1", "move "},
        {"4k3/8/8/8/8/8/3N4/4K3 w - - 0 1", "1/2-1/2 {Not enough material}"},
        {"4k3/8/8/3b4/8/8/8/4K3 w - - 0 1", "1/2-1/2 {Not enough material}"},
    };
    auto engine = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        exchange(*engine,
                 {"new", "force", std::string("setboard ") + c.fen, "level 0 0:01 0", "time 100"});
        engine->send("go");
        std::string line;
        ASSERT_TRUE(engine->readLine(line, 60000));
        EXPECT_EQ(line.rfind(c.answer, 0), 0u) << line;
        EXPECT_EQ(exchange(*engine, {"force"}), std::vector<std::string>{});
    }
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, RejectedMovesAnswerAndWriteDiagnostics) {
    auto engine = start(true);
    EXPECT_EQ(exchange(*engine, {"new", "force", "e2e5", "e3e4", "e2e4", "dump"}),
              (std::vector<std::string>{"Illegal move: e2e5", "Illegal move: e3e4"}));
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 \r") << "only the legal move was played";
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);

    const std::string log = readLog();
    const std::size_t check = log.find("Validity check failed for :Pe2-e5\r\n");
    ASSERT_NE(check, std::string::npos);
    const char* const order[] = {"Next to move: White\r\n",
                                 "black pawns:\r\n",
                                 "white pawns:\r\n00000000\r\n00000000\r\n00000000\r\n00000000\r\n"
                                 "00000000\r\n00000000\r\n11111111\r\n00000000\r\n\r\n",
                                 "black knights:\r\n",
                                 "white knights:\r\n",
                                 "black bishops:\r\n",
                                 "white bishops:\r\n",
                                 "black queens:\r\n",
                                 "white queens:\r\n",
                                 "black rooks:\r\n",
                                 "white rooks:\r\n",
                                 "black kings:\r\n",
                                 "white kings:\r\n00000000\r\n00000000\r\n00000000\r\n00000000\r\n"
                                 "00000000\r\n00000000\r\n00000000\r\n00001000\r\n\r\n",
                                 "Felder:\r\n",
                                 "setFromString failed for >e3e4<\r\n",
                                 "Next to move: Black\r\n"};
    std::size_t at = check;
    for (const char* text : order) {
        const std::size_t next = log.find(text, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << text;
        at = next;
    }
    EXPECT_NE(log.find("out: Illegal move: e2e5\n"), std::string::npos);
}

TEST_F(XboardProcess, EvalSendsTheReportByteForByte) {
    Position& position = testEngine().position;
    auto engine = start();
    const char* const midgame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
    const std::vector<std::string> received[] = {
        exchange(*engine, {"new", "force", "e2e4", "e7e5", "eval"}),
        exchange(*engine, {"new", std::string("setboard ") + midgame, "eval"}),
    };
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);

    // The same positions set up here, as the engine sets them up.
    test::initTablesOnce();
    std::string expected[2];
    testEngine().setStartPosition();
    for (const char* text : {"e2e4", "e7e5"}) {
        Move move;
        ASSERT_TRUE(parseCoordinateMove(position, text, move));
        UndoRecord undo;
        ASSERT_TRUE(position.makeMove(move, undo));
        testEngine().game.storeUndo(undo);
    }
    expected[0] = evaluationReport(position, engineEval());
    testEngine().setStartPosition();
    ASSERT_TRUE(testEngine().setPosition(midgame, true));
    expected[1] = evaluationReport(position, engineEval());
    testEngine().setStartPosition();

    for (int i = 0; i < 2; ++i) {
        std::string bytes;
        for (const std::string& line : received[i])
            bytes += line + "\n";
        EXPECT_EQ(bytes, expected[i] + "\n") << "case " << i;
    }
}

TEST_F(XboardProcess, UndoAndRemoveTakeMovesBack) {
    auto engine = start();
    exchange(*engine, {"new", "force", "e2e4", "e7e5", "g1f3"});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 pe7-e5 Ng1-f3 \r");
    exchange(*engine, {"remove"});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 \r");
    exchange(*engine, {"remove"}); // fewer than two moves: nothing
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: Pe2-e4 \r");
    exchange(*engine, {"undo"});
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: \r");
    exchange(*engine, {"undo"}); // nothing left to take back
    EXPECT_EQ(movesLine(*engine), "Z\xFCge: \r");
    // The board is the start position again: the same moves are legal.
    EXPECT_EQ(exchange(*engine, {"e2e4", "e7e5"}), std::vector<std::string>{});
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, SetUpsRefusedAndGamesAlreadyOver) {
    auto engine = start();
    // Checkmated before any search: the result, no move, and a status line
    // that names no root move.
    engine->send("setboard rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    engine->send("go");
    EXPECT_EQ(readUntilPrefix(*engine, "0-1"), "0-1 {Black mates}");
    const std::vector<std::string> status = exchange(*engine, {"force", "."});
    ASSERT_EQ(status.size(), 1u) << "no move after the result";
    EXPECT_TRUE(std::regex_match(status[0], std::regex(R"(stat01: \d+ 0 0 0 0 )"))) << status[0];

    // A refused board leaves the last one, and "go" plays from it: Kxg2 is
    // the only legal move there.
    EXPECT_EQ(exchange(*engine, {"new", "force", "setboard 7k/8/8/8/8/8/6q1/7K w - - 0 1",
                                 "setboard 4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1"}),
              (std::vector<std::string>{"tellusererror Illegal position",
                                        "Error (more than two white queens): setboard"}));
    engine->send("go");
    EXPECT_EQ(readUntilPrefix(*engine, "move "), "move h1g2");

    // White in check: Black to move would leave Black able to take the king.
    EXPECT_EQ(
        exchange(*engine, {"new", "force", "setboard k3r3/8/8/8/8/8/8/4K3 w - - 0 1", "black"}),
        (std::vector<std::string>{"Error (the side not to move would be in check): black"}));
    engine->send("go");
    const std::string answer = readUntilPrefix(*engine, "move ");
    EXPECT_EQ(answer.substr(0, 7), "move e1") << "White still to move, out of check";
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, PromotionToAThirdQueenResigns) {
    auto engine = start();
    exchange(*engine, {"setboard 4k3/P7/8/8/8/8/8/QQ2K3 w - - 0 1"});
    engine->send("a7a8q");
    std::string line;
    ASSERT_TRUE(engine->readLine(line));
    EXPECT_EQ(line, "resign");
    EXPECT_FALSE(engine->readLine(line, 10000)) << "the conversation ends: " << line;
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, BadClockNumbersStillGiveAMove) {
    auto engine = start();
    EXPECT_EQ(exchange(*engine, {"new", "force", "time 99999999999", "otim -99999999999",
                                 "time abc", "otim xyz", "level x y z", "time -5"}),
              std::vector<std::string>{});
    engine->send("go");
    EXPECT_TRUE(std::regex_match(readUntilPrefix(*engine, "move "), MOVE_LINE));
    engine->send("quit");
    EXPECT_EQ(engine->waitForExit(), 0);
}

TEST_F(XboardProcess, SigintIsIgnoredAndSigtermEnds) {
    auto engine = start();
    ASSERT_EQ(exchange(*engine, {"xboard", "protover 2"}).size(), featureLineCount());
    ASSERT_EQ(::kill(engine->pid(), SIGINT), 0);
    EXPECT_EQ(exchange(*engine, {"new", "level 0 0:02 0", "time 200"}), std::vector<std::string>{});
    engine->send("e2e4");
    ASSERT_EQ(::kill(engine->pid(), SIGINT), 0); // while it thinks, as xboard does
    EXPECT_TRUE(std::regex_match(readUntilPrefix(*engine, "move "), MOVE_LINE));
    EXPECT_EQ(exchange(*engine, {"force"}), std::vector<std::string>{});
    ASSERT_EQ(::kill(engine->pid(), SIGTERM), 0);
    EXPECT_EQ(engine->waitForExit(), 128 + SIGTERM);
}

// ---------------------------------------------------------------------------
// A real client: xboard without its window runs a two-game match against
// fairymax and against phalanx, interrupting the engines with SIGINT as it does in every game.

const char* const XBOARD = "/usr/games/xboard";
const char* const FAIRYMAX = "/usr/games/fairymax";
const char* const PHALANX = "/usr/games/phalanx";
const char* const XVFB_RUN = "/usr/bin/xvfb-run";

class XboardClient : public ::testing::TestWithParam<const char*> {};

TEST_P(XboardClient, TwoGamesEndByTheRules) {
    const char* const opponent = GetParam();
    for (const char* program : {XBOARD, opponent, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    const fs::path directory =
        fs::temp_directory_path() / ("vardel_xboard_match_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const std::string engine = fs::absolute(VARDEL_BINARY).string() + " -xboard";
    const std::string pgn = (directory / "games.pgn").string();
    const std::string debug = (directory / "xboard.debug").string();

    std::vector<std::string> arguments =
        test::headlessMatch(engine, directory.string(),
                            opponent == FAIRYMAX ? test::fairymaxPlayer() : opponent, 2, pgn);
    arguments.insert(arguments.end() - 1, {"-debug", "-nameOfDebugFile", debug});
    EngineProcess match(XVFB_RUN, arguments, directory.string());
    ASSERT_TRUE(match.started());
    ASSERT_EQ(match.waitForExit(240000), 0) << match.allErrors();
    EXPECT_NE(match.allErrors().find("final score"), std::string::npos) << match.allErrors();

    const std::string text = test::readFile(pgn);
    const std::vector<test::PlayedGame> games = test::readGames(text);
    ASSERT_EQ(games.size(), 2u) << text;
    for (const test::PlayedGame& played : games) {
        std::cout << "xboard game, White " << played.white << ": " << played.result << " {"
                  << played.ending << "}\n";
        test::expectEndedByTheRules(played);
    }

    // xboard interrupted the engine before the opponent's moves, and the
    // engine played on.
    EXPECT_NE(test::readFile(debug).find("Interrupting first"), std::string::npos);
    fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Opponents, XboardClient, ::testing::Values(FAIRYMAX, PHALANX),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param == FAIRYMAX ? "Fairymax" : "Phalanx");
                         });

// xboard with the Syzygy folder among its -egtFormats sends it by egtpath;
// from a bishop-and-knight ending the engine then mates fairymax.
TEST(SyzygyXboardClient, KbnkGameEndsInMate) {
    for (const char* program : {XBOARD, FAIRYMAX, XVFB_RUN})
        if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    if (test::SANITIZER_BUILD) GTEST_SKIP() << "too slow for fast games under a sanitizer";
    SKIP_WITHOUT_SYZYGY(folder);
    const fs::path directory =
        fs::temp_directory_path() / ("vardel_xboard_syzygy_" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const std::string engine = (directory / "vardel").string();
    fs::copy_file(fs::absolute(VARDEL_BINARY), engine);
    const std::string pgn = (directory / "games.pgn").string();
    const std::string positions = (directory / "kbnk.fen").string();
    std::ofstream(positions) << "8/8/8/3k4/8/8/8/KBN5 w - - 0 1\n";

    std::vector<std::string> arguments = test::headlessMatch(
        engine + " -xboard -log", directory.string(), test::fairymaxPlayer(), 1, pgn);
    const auto formats = std::find(arguments.begin(), arguments.end(), "-egtFormats");
    ASSERT_NE(formats, arguments.end());
    *(formats + 1) = "syzygy:" + folder;
    // Time for the whole ending: up to 33 moves.
    *(std::find(arguments.begin(), arguments.end(), "-tc") + 1) = "0:10";
    arguments.insert(arguments.end() - 1,
                     {"-loadPositionFile", positions, "-loadPositionIndex", "1"});
    EngineProcess match(XVFB_RUN, arguments, directory.string());
    ASSERT_TRUE(match.started());
    ASSERT_EQ(match.waitForExit(240000), 0) << match.allErrors();

    const std::string text = test::readFile(pgn);
    const std::vector<test::PlayedGame> games = test::readGames(text);
    ASSERT_EQ(games.size(), 1u) << text;
    std::cout << "xboard game from KBNvK: " << games[0].result << " {" << games[0].ending << "}\n";
    EXPECT_EQ(games[0].result, "1-0") << text;
    std::string ending = games[0].ending;
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(ending.find("mate"), std::string::npos) << games[0].ending;
    EXPECT_NE(test::readFile(engine + ".log").find("Syzygy: 70 tables found, largest 4 pieces"),
              std::string::npos);
    fs::remove_all(directory);
}

} // namespace
} // namespace vardel

namespace vardel {
namespace {

// An analysis whose node count starts just below 2^32 carries it past the
// width in seconds: the thinking lines and stat01 show the whole count.
TEST(XboardNodeCounts, AnalysisCountsPastThirtyTwoBits) {
    const NodeCount start = (NodeCount{1} << 32) - 1000;
    const auto engine = std::make_unique<Engine>();
    test::RecordedConversation<XboardProtocol> xboard(*engine);
    engine->brain.worker().nodeCountStart = start;
    xboard.handleLine("new");
    xboard.handleLine("post");
    xboard.handleLine("analyze");
    const std::string thinking = xboard.waitFor(" 5 ");
    ASSERT_NE(thinking, "");
    std::istringstream fields(thinking);
    NodeCount depth = 0, score = 0, time = 0, nodes = 0;
    fields >> depth >> score >> time >> nodes;
    EXPECT_GT(nodes, start + 1000) << thinking;

    const std::size_t before = xboard.lines().size();
    xboard.handleLine(".");
    const std::string status = xboard.waitFor("stat01: ", before);
    std::istringstream statusFields(status.substr(8));
    NodeCount centiseconds = 0, statusNodes = 0;
    statusFields >> centiseconds >> statusNodes;
    EXPECT_GE(statusNodes, nodes) << status;
    xboard.handleLine("exit");
}

} // namespace
} // namespace vardel
