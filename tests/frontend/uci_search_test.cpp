// The UCI conversation's positions and searches as a GUI sees them: the built
// engine over pipes, every command, and the one "bestmove" each "go" owes.
#include "board/move.h"
#include "engine/engine.h"
#include "frontend/uci_protocol.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "support/engine_process.h"
#include "support/log_capture.h"
#include "support/recorded_conversation.h"
#include "support/reference_traces.h"
#include "support/syzygy_tables.h"
#include "support/test_setup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vardel {
namespace {

using test::EngineProcess;
namespace fs = std::filesystem;

// Answers are awaited generously: sanitizer builds on a loaded two-core
// machine are many times slower than a release build. Only a hang runs into
// this limit.
constexpr int ANSWER_MS = 60000;

// The words of a line, split at blanks.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool isNumber(const std::string& word, bool allowSign = false) {
    std::size_t i = allowSign && !word.empty() && word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    for (; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    return true;
}

// A move in coordinate notation: e2e4, e7e8q.
bool isMoveText(const std::string& word) {
    const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    const auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (word.size() != 4 && word.size() != 5) return false;
    if (!file(word[0]) || !rank(word[1]) || !file(word[2]) || !rank(word[3])) return false;
    return word.size() == 4 || std::string("qrbn").find(word[4]) != std::string::npos;
}

// "bestmove <move>" or "bestmove (none)", nothing more.
bool isWellFormedBestMove(const std::string& line) {
    const std::vector<std::string> words = wordsOf(line);
    return words.size() == 2 && words[0] == "bestmove" &&
           (words[1] == "(none)" || isMoveText(words[1])) && line == words[0] + " " + words[1];
}

// "info currmove <move> currmovenumber <n>".
bool isCurrentMoveLine(const std::string& line) {
    const std::vector<std::string> words = wordsOf(line);
    return words.size() == 5 && words[0] == "info" && words[1] == "currmove" &&
           isMoveText(words[2]) && words[3] == "currmovenumber" && isNumber(words[4]);
}

// "info time <t> depth <d> seldepth <s> nodes <n> nps <r> score cp <v> pv <moves>":
// true with the depth and the line's first move when the line has that form.
bool readSearchInfo(const std::string& line, int& depth, std::string& firstMove) {
    const std::vector<std::string> words = wordsOf(line);
    const char* const keys[] = {"info", "time", "", "depth", "",   "seldepth", "",  "nodes",
                                "",     "nps",  "", "score", "cp", "",         "pv"};
    const std::size_t keyCount = std::size(keys);
    if (words.size() <= keyCount) return false;
    for (std::size_t i = 0; i < keyCount; ++i) {
        const bool number = *keys[i] == '\0';
        const bool score = i > 0 && std::string(keys[i - 1]) == "cp";
        if (number ? !isNumber(words[i], score) : words[i] != keys[i]) return false;
    }
    for (std::size_t i = keyCount; i < words.size(); ++i)
        if (!isMoveText(words[i])) return false;
    depth = std::stoi(words[4]);
    firstMove = words[keyCount];
    return true;
}

// An info line with a line of moves, with or without its "multipv" field:
// "info time T depth D [multipv J] seldepth S nodes N nps X score cp V pv M1 M2 ...".
struct InfoLine {
    int depth = 0;
    int multiPv = 0; // 0: no multipv field
    int score = 0;
    std::vector<std::string> pv;
};

bool readInfoLine(const std::string& line, InfoLine& info) {
    std::vector<std::string> words = wordsOf(line);
    info = InfoLine{};
    if (words.size() > 6 && words[5] == "multipv") {
        if (!isNumber(words[6])) return false;
        info.multiPv = std::stoi(words[6]);
        words.erase(words.begin() + 5, words.begin() + 7);
    }
    std::string plain;
    for (const std::string& word : words)
        plain += (plain.empty() ? "" : " ") + word;
    std::string firstMove;
    if (!readSearchInfo(plain, info.depth, firstMove)) return false;
    info.score = std::stoi(words[13]);
    info.pv.assign(words.begin() + 15, words.end());
    return true;
}

// "info depth D seldepth S nodes N nps X hashfull H [tbhits B] time T": the
// counts of a long search, with its values when the line has that form.
struct ProgressLine {
    long long nodes = 0;
    int hashFull = 0;
    bool tablebaseHits = false; // the line has the tbhits field
    long long time = 0;
};

bool readProgressLine(const std::string& line, ProgressLine& progress) {
    std::vector<std::string> words = wordsOf(line);
    progress = ProgressLine{};
    if (words.size() == 15 && words[11] == "tbhits" && isNumber(words[12])) {
        progress.tablebaseHits = true;
        words.erase(words.begin() + 11, words.begin() + 13);
    }
    const char* const keys[] = {"info", "depth", "",         "seldepth", "",     "nodes", "",
                                "nps",  "",      "hashfull", "",         "time", ""};
    if (words.size() != std::size(keys)) return false;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (*keys[i] == '\0' ? !isNumber(words[i]) : words[i] != keys[i]) return false;
    progress.nodes = std::stoll(words[6]);
    progress.hashFull = std::stoi(words[10]);
    progress.time = std::stoll(words[12]);
    return true;
}

// A progress line never comes within a search's first second.
bool isProgressLine(const std::string& line) {
    ProgressLine progress;
    return readProgressLine(line, progress) && progress.time >= 1000;
}

bool isBestMove(const std::string& line) {
    return line.rfind("bestmove", 0) == 0;
}

int countBestMoves(const std::vector<std::string>& lines) {
    int count = 0;
    for (const std::string& line : lines)
        count += isBestMove(line) ? 1 : 0;
    return count;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A fresh directory per test, the engine started as "<dir>/vardel" with its
// log at "<dir>/vardel.log". The search thread logs "Brainthread sleeping."
// each time it goes back to sleep, after the turn's answer has gone through
// the conversation: counting those lines tells a test that a search has
// ended by itself, so that a held answer can be told from a late one.
class UciSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::temp_directory_path() /
                    ("vardel_uci_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(directory);
    }

    std::string enginePath() const { return (directory / "vardel").string(); }

    void startEngine(bool log = true) {
        std::vector<std::string> arguments = {enginePath()};
        if (log) arguments.push_back("-log");
        engine = std::make_unique<EngineProcess>(VARDEL_BINARY, arguments);
        ASSERT_TRUE(engine->started());
    }

    void send(const std::string& line) { engine->send(line); }

    // The lines up to and including the next "bestmove"; empty when none
    // arrives.
    std::vector<std::string> untilBestMove() {
        std::vector<std::string> lines;
        std::string line;
        while (engine->readLine(line, ANSWER_MS)) {
            lines.push_back(line);
            if (isBestMove(line)) return lines;
        }
        ADD_FAILURE() << "no bestmove after:\n" << joined(lines);
        return {};
    }

    // The next "bestmove" line.
    std::string bestMove() {
        const std::vector<std::string> lines = untilBestMove();
        return lines.empty() ? std::string() : lines.back();
    }

    // Sends "isready" and returns the lines before "readyok".
    std::vector<std::string> sync() {
        send("isready");
        std::vector<std::string> lines;
        if (!engine->readUntil("readyok", &lines, ANSWER_MS))
            ADD_FAILURE() << "no readyok after:\n" << joined(lines);
        else
            lines.pop_back();
        return lines;
    }

    // The node count of the last finished search, from its statistics block
    // in the log; -1 when there is none.
    long long nodesOfLastSearch() const {
        std::ifstream in(enginePath() + ".log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        const std::string label = "Besuchte Knoten: ";
        const std::size_t at = log.rfind(label);
        if (at == std::string::npos) return -1;
        return std::stoll(log.substr(at + label.size()));
    }

    // Turns the search thread has ended since it started.
    int turnsEnded() const {
        std::ifstream in(enginePath() + ".log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        const std::string sleeping = "Brainthread sleeping.";
        int count = 0;
        for (std::size_t at = log.find(sleeping); at != std::string::npos;
             at = log.find(sleeping, at + 1))
            ++count;
        return count - 1;
    }

    bool waitForTurnsEnded(int turns) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            if (turnsEnded() >= turns) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    int quit() {
        send("quit");
        return engine->waitForExit(ANSWER_MS);
    }

    fs::path directory;
    std::unique_ptr<EngineProcess> engine;
};

// Fool's mate one move before the end: Black mates with the queen at once.
const char* const FOOLS_MATE_NEXT = "startpos moves f2f3 e7e5 g2g4";
// The back-rank mate a1a8 for White.
const char* const BACK_RANK = "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// White in check with one legal move, taking the queen.
const char* const ONE_LEGAL_MOVE = "fen k7/8/8/8/8/8/6q1/7K w - - 0 1";
// White's king cannot move: the pawn's two steps are the only legal moves.
const char* const TWO_LEGAL_MOVES = "fen k7/8/8/8/8/8/P4q2/7K w - - 0 1";
// Mate in two: c6b6, then the rook mates on the eighth rank.
const char* const MATE_IN_TWO = "fen k7/8/2K5/8/8/8/8/7R w - - 0 1";

TEST_F(UciSearch, PositionFormsSetTheBoardTheSearchAnswersFrom) {
    struct Case {
        std::vector<const char*> positionLines;
        const char* expected;
    };
    const Case cases[] = {
        {{"position startpos moves f2f3 e7e5 g2g4"}, "bestmove d8h4"},
        // A blank after the list costs no move.
        {{"position startpos moves f2f3 e7e5 g2g4 "}, "bestmove d8h4"},
        // Words that are no move, or move no piece of the side to move, are
        // skipped and the list goes on.
        {{"position startpos moves f2f3 e7e5 h7h5 g2g4"}, "bestmove d8h4"},
        {{"position startpos moves f2f3 xyz e7e5 g2g4"}, "bestmove d8h4"},
        {{"position startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g8f6"}, "bestmove h5f7"},
        {{"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}, "bestmove a1a8"},
        {{"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 moves"}, "bestmove a1a8"},
        {{"position fen 6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1 moves g8h8 a1b1 h8g8 "}, "bestmove b1b8"},
        // Neither startpos nor fen: the board stays and the moves are played on it.
        {{"position startpos moves f2f3 e7e5", "position moves g2g4"}, "bestmove d8h4"},
        // No legal move: mated, stalemated.
        {{"position startpos moves f2f3 e7e5 g2g4 d8h4"}, "bestmove (none)"},
        {{"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}, "bestmove (none)"},
        {{"position fen k7/8/8/8/8/8/6q1/7K w - - 0 1"}, "bestmove h1g2"},
    };
    startEngine(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positionLines.back());
        for (const char* line : c.positionLines)
            send(line);
        send("go depth 3");
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.expected);
        EXPECT_EQ(countBestMoves(sync()), 0);
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(engine->allErrors(), "");
}

// Chess960 over the pipes: with UCI_Chess960 castling is read and written
// as the king taking its own rook, in every geometry, from Shredder-FEN,
// X-FEN and the standard start alike; each game line is followed by a search
// whose answer needs the castled king or rook on its square. Without the
// option a Chess960 board is refused by name, and standard castling is as it was.
TEST_F(UciSearch, Chess960CastlingInGameLinesAndAnswers) {
    struct Case {
        const char* position;
        const char* go;
        const char* expected;
    };
    const Case on[] = {
        // Castling long with the king on b1 mates at once.
        {"fen 2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "go depth 3", "bestmove b1a1"},
        {"fen 6k1/p4ppp/8/8/8/8/8/RK6 w A - 0 1 moves b1a1 a7a6", "go depth 3", "bestmove d1d8"},
        // The king already on g1: only the rook moves, to f1.
        {"fen k7/pp5p/8/8/8/8/8/6KR w H - 0 1 moves g1h1 h7h6", "go depth 3", "bestmove f1f8"},
        // The rook already on d1: only the king moves, to c1.
        {"fen k7/pp5p/8/8/8/8/8/3RK3 w D - 0 1 moves e1d1 h7h6", "go depth 1 searchmoves c1b1",
         "bestmove c1b1"},
        // X-FEN; Black's king on g8 castles short, the h8 rook goes to f8.
        {"fen r5kr/pppppppp/8/8/8/8/PPPPPPPP/3RKR2 b KQkq - 0 1 moves g8h8 a2a3",
         "go depth 1 searchmoves f8e8", "bestmove f8e8"},
        // Double Fischer Random in Shredder-FEN: the king lands on its rook's c8.
        {"fen 2r1k1r1/p7/8/8/8/8/P7/RK3R2 w AFgc - 0 1 moves a2a3 e8c8 a3a4",
         "go depth 1 searchmoves d8d2", "bestmove d8d2"},
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1 f8c5", "go depth 1 searchmoves f1e1",
         "bestmove f1e1"},
    };
    startEngine(false);
    send("setoption name UCI_Chess960 value true");
    for (const Case& c : on) {
        SCOPED_TRACE(c.position);
        send(std::string("position ") + c.position);
        send(c.go);
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), c.expected);
        // The principal variation writes castling as the answer does.
        const std::string move = std::string(c.expected).substr(9);
        EXPECT_NE(lines[lines.size() - 2].find(" pv " + move), std::string::npos)
            << lines[lines.size() - 2];
    }

    send("setoption name UCI_Chess960 value false");
    for (const char* fen : {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1",
                            "r5kr/pppppppp/8/8/8/8/PPPPPPPP/3RKR2 b KQkq - 0 1"}) {
        SCOPED_TRACE(fen);
        send(std::string("position fen ") + fen);
        std::string line;
        ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
        EXPECT_EQ(line, "info string Chess960 castling rights in a standard game");
        send("go depth 1");
        EXPECT_EQ(bestMove(), "bestmove (none)");
    }
    send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5");
    send("go depth 1 searchmoves f1e1");
    EXPECT_EQ(bestMove(), "bestmove f1e1");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(engine->allErrors(), "");
}

TEST_F(UciSearch, RefusedPositionIsNamedAndGoAnswersNoneUntilAValidOne) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    const Case cases[] = {
        {"8/8/8/8/8/8/8/8 w - - 0 1", "White must have exactly one king"},
        {"4k3/8/8/8/8/8/8/4K2P w - - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4RK2 w - - 0 1", "the side not to move is in check"},
        {"4k3/8/8/8/8/8/QQQ5/4K3 w - - 0 1", "more than two white queens"},
    };
    startEngine(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        send(std::string("position fen ") + c.fen);
        std::string line;
        ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
        EXPECT_EQ(line, std::string("info string ") + c.reason);
        // Searched at all, the board left behind would give a move and info lines.
        for (const char* go : {"go depth 3", "go infinite", "go ponder", "go movetime 100"}) {
            SCOPED_TRACE(go);
            send(go);
            ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
            EXPECT_EQ(line, "bestmove (none)");
        }
        send("stop");
        send("ponderhit");
        EXPECT_TRUE(sync().empty());
        // Moves after a refused board are not played on the old one either.
        send(std::string("position fen ") + c.fen + " moves e1e2");
        ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
        EXPECT_EQ(line, std::string("info string ") + c.reason);
        send("go depth 3");
        EXPECT_EQ(bestMove(), "bestmove (none)");
    }
    send(std::string("position ") + BACK_RANK);
    send("go depth 3");
    EXPECT_EQ(bestMove(), "bestmove a1a8");
    EXPECT_EQ(quit(), 0);
}

// What an outside check compares: a fresh process, "uci", "isready", the
// position and "go depth N"; every line after "go" up to "bestmove" must be
// the reference's, with only the values of time and nps masked.
TEST_F(UciSearch, FreshProcessesReproduceTheReferenceTraces) {
    for (const test::ReferenceTrace& trace : test::REFERENCE_TRACES) {
        SCOPED_TRACE(trace.fen);
        startEngine(false);
        send("uci");
        ASSERT_TRUE(engine->readUntil("uciok", nullptr, ANSWER_MS));
        sync();
        send(std::string("position fen ") + trace.fen);
        send("go depth " + std::to_string(trace.depth));
        std::string masked;
        for (std::string line : untilBestMove()) {
            for (const auto& [key, mask] : {std::pair{" time ", "T"}, std::pair{" nps ", "X"}}) {
                const std::size_t at = line.find(key);
                if (at == std::string::npos) continue;
                const std::size_t from = at + std::string(key).size();
                line.replace(from, line.find(' ', from) - from, mask);
            }
            masked += line + "\n";
        }
        EXPECT_EQ(masked, std::string(trace.lines) + "\n");
        EXPECT_EQ(quit(), 0);
    }
}

TEST_F(UciSearch, GoDepthReportsEachIterationThenAnswersWithItsLine) {
    struct Case {
        const char* go;
        int depth;
    };
    // Depths are clamped to 1..99.
    const Case cases[] = {{"go depth 6", 6},
                          {"go depth 1", 1},
                          {"go depth 0", 1},
                          {"go depth -3", 1},
                          {"go depth 8", 8}};
    startEngine(false);
    // The time manager keeps the last clock: 100 ms would end a search after
    // its first few iterations. A depth without a clock has no time limit.
    send("go wtime 100 btime 100");
    EXPECT_TRUE(isWellFormedBestMove(bestMove()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        send("position startpos moves e2e4 e7e5");
        send(c.go);
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        int lastDepth = 0;
        int currentMoveLines = 0;
        std::string lastFirstMove;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (isCurrentMoveLine(lines[i])) {
                ++currentMoveLines;
                continue;
            }
            // Only a slow build's search runs long enough for one.
            if (isProgressLine(lines[i])) continue;
            int depth = 0;
            std::string firstMove;
            ASSERT_TRUE(readSearchInfo(lines[i], depth, firstMove)) << lines[i];
            EXPECT_GE(depth, lastDepth) << lines[i];
            lastDepth = depth;
            lastFirstMove = firstMove;
        }
        EXPECT_EQ(lastDepth, c.depth);
        // Root moves are reported from the fifth iteration on.
        EXPECT_EQ(currentMoveLines > 0, c.depth >= 5);
        EXPECT_TRUE(isWellFormedBestMove(lines.back())) << lines.back();
        EXPECT_EQ(lines.back(), "bestmove " + lastFirstMove);
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(UciSearch, ClockFormsAnswerByThemselves) {
    struct Case {
        const char* position;
        const char* go;
    };
    const Case cases[] = {
        {"position startpos", "go wtime 2000 btime 2000"},
        {"position startpos", "go wtime 3000 btime 3000 winc 100 binc 100 movestogo 10"},
        {"position startpos moves e2e4", "go wtime 600000 btime 1500 winc 0 binc 50"},
        {"position startpos moves e2e4", "go btime 800 movestogo 1"},
        {"position startpos", "go movetime 300"},
        {"position startpos moves d2d4", "go movetime 50 wtime 100 btime 100"},
        {"position startpos", "go wtime 0 btime 0"},
        {"position startpos", "go wtime -500 btime -500"},
        {"position startpos", "go"},
    };
    startEngine(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        send(c.position);
        send(c.go);
        const std::string answer = bestMove();
        EXPECT_TRUE(isWellFormedBestMove(answer)) << answer;
        EXPECT_NE(answer, "bestmove (none)");
        EXPECT_EQ(countBestMoves(sync()), 0);
    }
    EXPECT_EQ(quit(), 0);
}

// "go infinite" and "go ponder" answer only on "stop" or "ponderhit", also
// when the search has ended by itself before (a mate found, the depth limit
// reached, a single legal move answered unsearched); afterwards neither
// command answers again.
TEST_F(UciSearch, InfiniteAndPonderAnswerOnlyWhenReleased) {
    struct Case {
        const char* position;
        const char* go;
        bool endsByItself;
        std::vector<const char*> releases; // the answer follows the last one
        const char* expected;              // empty: any move
    };
    const Case cases[] = {
        {"startpos", "go infinite", false, {"stop"}, ""},
        {"startpos", "go ponder", false, {"stop"}, ""},
        {"startpos", "go ponder wtime 1000 btime 1000", false, {"ponderhit"}, ""},
        {"startpos", "go ponder infinite", false, {"ponderhit", "stop"}, ""},
        {"startpos", "go infinite", false, {"ponderhit", "stop"}, ""},
        {BACK_RANK, "go infinite", true, {"stop"}, "bestmove a1a8"},
        {FOOLS_MATE_NEXT, "go infinite", true, {"ponderhit", "stop"}, "bestmove d8h4"},
        {ONE_LEGAL_MOVE, "go infinite", true, {"stop"}, "bestmove h1g2"},
        {"startpos moves e2e4", "go infinite depth 2", true, {"stop"}, ""},
        {BACK_RANK, "go ponder", true, {"ponderhit"}, "bestmove a1a8"},
        {BACK_RANK, "go ponder wtime 5000 btime 5000", true, {"stop"}, "bestmove a1a8"},
        {ONE_LEGAL_MOVE, "go ponder", true, {"ponderhit"}, "bestmove h1g2"},
        {"startpos", "go ponder depth 2", true, {"ponderhit"}, ""},
        {"startpos", "go ponder movetime 50", true, {"stop"}, ""},
        {"startpos", "go ponder infinite depth 2", true, {"ponderhit", "stop"}, ""},
        {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go infinite", true, {"stop"}, "bestmove (none)"},
        {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go ponder", true, {"ponderhit"}, "bestmove (none)"},
    };
    startEngine();
    EXPECT_TRUE(sync().empty());
    int turns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        send(std::string("position ") + c.position);
        send(c.go);
        ++turns;
        if (c.endsByItself) {
            ASSERT_TRUE(waitForTurnsEnded(turns));
        }
        std::vector<std::string> lines = sync();
        EXPECT_EQ(countBestMoves(lines), 0) << joined(lines);
        for (std::size_t i = 0; i + 1 < c.releases.size(); ++i) {
            send(c.releases[i]);
            lines = sync();
            EXPECT_EQ(countBestMoves(lines), 0) << c.releases[i] << ":\n" << joined(lines);
        }
        send(c.releases.back());
        const std::string answer = bestMove();
        EXPECT_TRUE(isWellFormedBestMove(answer)) << answer;
        if (*c.expected) {
            EXPECT_EQ(answer, c.expected);
        }
        ASSERT_TRUE(waitForTurnsEnded(turns));
        for (const char* again : {"stop", "ponderhit", "stop"})
            send(again);
        lines = sync();
        EXPECT_EQ(countBestMoves(lines), 0) << joined(lines);
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(engine->allErrors(), "");
}

// A ponder search that ends by itself sends one info line for its result and
// then keeps still.
TEST_F(UciSearch, FinishedPonderSearchReportsItsLineAndWaits) {
    startEngine();
    EXPECT_TRUE(sync().empty());
    send(std::string("position ") + BACK_RANK);
    send("go ponder depth 3");
    ASSERT_TRUE(waitForTurnsEnded(1));
    const std::vector<std::string> lines = sync();
    ASSERT_FALSE(lines.empty());
    int depth = 0;
    std::string firstMove;
    ASSERT_TRUE(readSearchInfo(lines.back(), depth, firstMove)) << lines.back();
    EXPECT_EQ(firstMove, "a1a8");
    EXPECT_EQ(countBestMoves(lines), 0);
    send("ponderhit");
    EXPECT_EQ(bestMove(), "bestmove a1a8");
    EXPECT_EQ(quit(), 0);
}

// A search that runs for seconds tells its counts about once a second, the
// nodes rising, and its totals last before "bestmove", whatever ends it:
// "stop", its clock, "stop" while pondering. The tables' hits are named only
// with tables loaded.
TEST_F(UciSearch, LongSearchesReportTheirCountsEverySecondAndTheirTotalsLast) {
    struct Case {
        const char* position;
        const char* go;
        int releaseAfterMs; // "stop" this long after "go"; 0: ends by itself
        bool tables;
    };
    const Case cases[] = {
        {"startpos", "go infinite", 3200, false},
        {"startpos moves e2e4", "go movetime 2500", 0, false},
        {"startpos moves d2d4", "go ponder", 2200, false},
        {"fen 8/8/8/3k4/8/8/8/KBN5 w - - 0 1", "go infinite", 2200, true},
    };
    const std::string tables = Tablebases::builtIn() ? test::syzygyTables() : std::string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        if (c.tables && tables.empty()) continue;
        startEngine(false);
        if (c.tables) {
            send("setoption name SyzygyPath value " + tables);
            std::string line;
            ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
        }
        send(std::string("position ") + c.position);
        send(c.go);
        if (c.releaseAfterMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
            send("stop");
        }
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_GE(lines.size(), 2u);
        std::vector<ProgressLine> progress;
        for (const std::string& line : lines) {
            ProgressLine counts;
            if (!readProgressLine(line, counts)) continue;
            EXPECT_GE(counts.time, 1000) << line;
            EXPECT_LE(counts.hashFull, 1000) << line;
            EXPECT_EQ(counts.tablebaseHits, c.tables) << line;
            if (!progress.empty()) {
                EXPECT_GT(counts.nodes, progress.back().nodes) << line;
                EXPECT_GE(counts.time, progress.back().time) << line;
            }
            progress.push_back(counts);
        }
        // At least the one after the first second and the totals.
        EXPECT_GE(progress.size(), 2u) << joined(lines);
        ProgressLine totals;
        EXPECT_TRUE(readProgressLine(lines[lines.size() - 2], totals)) << joined(lines);
        EXPECT_GT(totals.hashFull, 0);
        EXPECT_TRUE(isWellFormedBestMove(lines.back())) << lines.back();
        EXPECT_EQ(quit(), 0);
    }
}

// Commands that cannot leave a search running behind them end it, and the
// "go" that started it gets its answer first, held or not: a new "go", a new
// position, a new table size.
TEST_F(UciSearch, CommandsThatEndASearchAnswerItsGoFirst) {
    struct Case {
        const char* position;
        const char* go;
        bool endsByItself;
        const char* interrupt;
        int answers; // bestmove lines after the interruption, its own included
    };
    const Case cases[] = {
        {"startpos", "go infinite", false, "go depth 1", 2},
        {"startpos", "go ponder", false, "go depth 1", 2},
        {"startpos", "go ponder infinite", false, "go depth 1", 2},
        {"startpos", "go wtime 600000 btime 600000", false, "go depth 1", 2},
        {BACK_RANK, "go infinite", true, "go depth 1", 2},
        {BACK_RANK, "go ponder", true, "go depth 1", 2},
        {"startpos", "go infinite", false, "position startpos moves e2e4", 1},
        {"startpos", "go ponder", false, "position startpos moves e2e4", 1},
        {BACK_RANK, "go infinite", true, "position startpos", 1},
        {"startpos", "go infinite", false, "setoption name Hash value 8", 1},
        {"startpos", "go ponder", false, "setoption name Hash value 4", 1},
        {"startpos", "go wtime 600000 btime 600000", false, "setoption name Hash value 2", 1},
        {BACK_RANK, "go infinite", true, "setoption name Hash value 16", 1},
    };
    startEngine();
    EXPECT_TRUE(sync().empty());
    int turns = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go + " / " + c.interrupt);
        send(std::string("position ") + c.position);
        send(c.go);
        ++turns;
        if (c.endsByItself) {
            ASSERT_TRUE(waitForTurnsEnded(turns));
        } else {
            // Wait until the search reports, so the interruption meets it running.
            std::string line;
            ASSERT_TRUE(engine->readLine(line, ANSWER_MS));
        }
        send(c.interrupt);
        int answers = 0;
        for (int i = 0; i < c.answers; ++i) {
            const std::string answer = bestMove();
            EXPECT_TRUE(isWellFormedBestMove(answer)) << answer;
            // The new search runs on the board after the old one's move,
            // which may have ended the game.
            if (i == 0) {
                EXPECT_NE(answer, "bestmove (none)");
            }
            answers += answer.empty() ? 0 : 1;
        }
        EXPECT_EQ(answers, c.answers);
        turns += c.answers - 1;
        ASSERT_TRUE(waitForTurnsEnded(turns));
        send("stop");
        send("ponderhit");
        const std::vector<std::string> lines = sync();
        EXPECT_EQ(countBestMoves(lines), 0) << joined(lines);
    }
    // The engine searches on after all of that.
    send(std::string("position ") + BACK_RANK);
    send("go depth 3");
    EXPECT_EQ(bestMove(), "bestmove a1a8");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(engine->allErrors(), "");
}

// "position" and "go" before any "isready" set the engine up first, and a
// later "isready" keeps the position.
TEST_F(UciSearch, PositionAndGoBeforeIsreadyInitialiseTheEngine) {
    struct Case {
        std::vector<const char*> lines;
        const char* expected; // empty: any move
    };
    const Case cases[] = {
        {{"go depth 2"}, ""},
        {{"go infinite", "stop"}, ""},
        {{"position startpos moves f2f3 e7e5 g2g4", "go depth 2"}, "bestmove d8h4"},
        {{"position startpos moves f2f3 e7e5 g2g4", "isready", "go depth 2"}, "bestmove d8h4"},
        {{"ponderhit", "stop", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 2"},
         "bestmove a1a8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        startEngine(false);
        for (const char* line : c.lines)
            send(line);
        std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(isWellFormedBestMove(lines.back())) << lines.back();
        EXPECT_NE(lines.back(), "bestmove (none)");
        if (*c.expected) {
            EXPECT_EQ(lines.back(), c.expected);
        }
        lines = sync();
        EXPECT_EQ(countBestMoves(lines), 0) << joined(lines);
        EXPECT_EQ(quit(), 0);
        engine.reset();
    }
}

// The limits of "go" that end a search by themselves: a mate in N (or the
// depth that would show one), a restricted set of root moves, combined with
// a depth. Bad values still give one answer without "stop".
TEST_F(UciSearch, MateAndSearchMovesLimitsAnswerByThemselves) {
    struct Case {
        const char* position;
        const char* go;
        const char* expected; // empty: any move
        int lastDepth;
        std::vector<std::string> rootMoves; // empty: any
    };
    const Case cases[] = {
        {MATE_IN_TWO, "go mate 2", "bestmove c6b6", 3, {}},
        {MATE_IN_TWO, "go mate 5", "bestmove c6b6", 3, {}}, // a shorter mate ends it too
        {MATE_IN_TWO, "go mate 0", "bestmove c6b6", 3, {}}, // read as a mate in 1
        // No mate: the search ends at the depth of a mate in N plus two plies.
        {"startpos", "go mate 1", "", 3, {}},
        {"startpos", "go mate 2", "", 5, {}},
        {"startpos", "go mate -2", "", 3, {}},
        {"startpos", "go mate x", "", 3, {}},
        {"startpos", "go mate", "", 3, {}},
        {"startpos", "go mate 3 depth 2", "", 2, {}},
        {"startpos", "go depth 4 searchmoves a2a3 h2h4", "", 4, {"a2a3", "h2h4"}},
        {"startpos", "go searchmoves b1a3 depth 3", "bestmove b1a3", 3, {"b1a3"}},
        {"startpos moves e2e4",
         "go searchmoves e7e5 xyz nodes 100000000 depth 3",
         "bestmove e7e5",
         3,
         {"e7e5"}},
        // The mate is not among the moves asked for.
        {BACK_RANK, "go depth 3 searchmoves a1a2 g1f1", "", 3, {"a1a2", "g1f1"}},
        // None of the moves is legal: every move is searched.
        {"startpos", "go depth 3 searchmoves e2e5 a7a6 zz", "bestmove g1f3", 3, {}},
        {"startpos", "go depth 3 searchmoves", "bestmove g1f3", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        startEngine(false);
        send(std::string("position ") + c.position);
        send(c.go);
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        const std::string& answer = lines.back();
        EXPECT_TRUE(isWellFormedBestMove(answer)) << answer;
        if (*c.expected) {
            EXPECT_EQ(answer, c.expected);
        }
        int lastDepth = 0;
        for (const std::string& line : lines) {
            InfoLine info;
            if (!readInfoLine(line, info)) continue;
            lastDepth = info.depth;
            if (!c.rootMoves.empty()) {
                EXPECT_NE(std::find(c.rootMoves.begin(), c.rootMoves.end(), info.pv[0]),
                          c.rootMoves.end())
                    << line;
            }
        }
        EXPECT_EQ(lastDepth, c.lastDepth);
        if (!c.rootMoves.empty()) {
            EXPECT_NE(std::find(c.rootMoves.begin(), c.rootMoves.end(), answer.substr(9)),
                      c.rootMoves.end());
        }
        EXPECT_EQ(quit(), 0);
        engine.reset();
    }
}

// "go nodes N" stops within one poll of the search (4096 calls of the
// full-width search) after N nodes, as the statistics block in the log
// counts them; a depth or a clock that comes first ends the search as
// before, and a budget that is no number is ignored.
TEST_F(UciSearch, GoNodesSpendsTheBudgetAndStopsRightAfterIt) {
    // The budget is checked at every full-width node, so the overshoot is
    // one quiescence search (measured: a few nodes here, below 7,000 in
    // tactical positions).
    constexpr long long OVERSHOOT_ALLOWANCE = 16384;
    struct Case {
        const char* go;
        long long budget; // -1: another limit ends the search first
        long long below;  // with another limit: the nodes stay below this; 0: any count
    };
    const Case cases[] = {
        // A bad budget alone leaves a plain "go", which the clock ends (the
        // time manager's first clock, 5 seconds, as no "wtime" came yet).
        {"go nodes", -1, 0},
        {"go nodes 5x", -1, 0},
        {"go nodes 1000", 1000, 0},
        {"go nodes 60000", 60000, 0},
        {"go movetime 600000 nodes 40000", 40000, 0},
        {"go nodes 40000 wtime 600000 btime 600000 movestogo 1", 40000, 0},
        {"go nodes 100000 depth 3", -1, 100000},
        {"go nodes abc depth 3", -1, 100000},
        {"go nodes -5 depth 3", -1, 100000},
    };
    startEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        send("position startpos moves e2e4 e7e5 g1f3 b8c6");
        send(c.go);
        const std::string answer = bestMove();
        EXPECT_TRUE(isWellFormedBestMove(answer)) << answer;
        EXPECT_NE(answer, "bestmove (none)");
        const long long nodes = nodesOfLastSearch();
        if (c.budget >= 0) {
            EXPECT_GE(nodes, c.budget);
            EXPECT_LE(nodes, c.budget + OVERSHOOT_ALLOWANCE);
        } else {
            EXPECT_GT(nodes, 0);
            if (c.below > 0) {
                EXPECT_LT(nodes, c.below);
            }
        }
    }
    EXPECT_EQ(quit(), 0);
}

// MultiPV k: after each completed depth, k lines with "multipv 1".."multipv
// k", best first, each starting with another move, and "bestmove" is the
// first line's move. The option is clamped to 1..10, one line has no
// "multipv" field, and a position with fewer moves has fewer lines.
TEST_F(UciSearch, MultiPvReportsDistinctLinesBestFirst) {
    struct Case {
        const char* option;
        const char* position;
        const char* go;
        int lines;                          // per completed depth; 0: no info line at all
        std::vector<std::string> lastDepth; // the first moves of the last depth; empty: any
    };
    const Case cases[] = {
        // The white queen can take the queen, the rook or the knight, each
        // undefended: the three lines take them in the order of their value.
        {"setoption name MultiPV value 3",
         "fen k2q4/6n1/8/8/r2Q4/8/8/7K w - - 0 1",
         "go depth 2",
         3,
         {"d4d8", "d4a4", "d4g7"}},
        {"setoption name MultiPV value 3", "startpos", "go depth 6", 3, {}},
        {"setoption name MultiPV value 3", "startpos moves e2e4 d7d5", "go depth 5", 3, {}},
        {"setoption name multipv value 99", "startpos", "go depth 3", 10, {}},
        {"setoption name MultiPV value 4", TWO_LEGAL_MOVES, "go depth 4", 2, {}},
        {"setoption name MultiPV value 2",
         "startpos",
         "go depth 4 searchmoves c2c4 e2e4 g1f3",
         2,
         {}},
        {"setoption name MultiPV value 3", BACK_RANK, "go depth 5", 3, {}}, // the mate ends it
        {"setoption name MultiPV value 3", ONE_LEGAL_MOVE, "go depth 3", 0, {}},
        {"setoption name MultiPV value 0", "startpos", "go depth 3", 1, {}},
        {"setoption name MultiPV value abc", "startpos", "go depth 3", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " / " + c.position + " / " + c.go);
        startEngine(false);
        send(c.option);
        send(std::string("position ") + c.position);
        send(c.go);
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        std::vector<InfoLine> infos;
        for (const std::string& line : lines) {
            InfoLine info;
            if (readInfoLine(line, info)) {
                infos.push_back(info);
            } else {
                EXPECT_TRUE(isCurrentMoveLine(line) || isProgressLine(line) || isBestMove(line))
                    << line;
            }
        }
        if (c.lines == 0) {
            EXPECT_TRUE(infos.empty());
            EXPECT_EQ(quit(), 0);
            engine.reset();
            continue;
        }
        ASSERT_FALSE(infos.empty());
        if (c.lines == 1) {
            for (const InfoLine& info : infos)
                EXPECT_EQ(info.multiPv, 0);
            EXPECT_EQ(lines.back(), "bestmove " + infos.back().pv[0]);
        } else {
            ASSERT_EQ(infos.size() % c.lines, 0u);
            for (std::size_t at = 0; at < infos.size(); at += c.lines) {
                std::vector<std::string> firstMoves;
                for (int j = 0; j < c.lines; ++j) {
                    const InfoLine& info = infos[at + j];
                    EXPECT_EQ(info.multiPv, j + 1);
                    EXPECT_EQ(info.depth, infos[at].depth);
                    if (j > 0) {
                        EXPECT_LE(info.score, infos[at + j - 1].score);
                    }
                    EXPECT_EQ(std::find(firstMoves.begin(), firstMoves.end(), info.pv[0]),
                              firstMoves.end())
                        << info.pv[0];
                    firstMoves.push_back(info.pv[0]);
                }
                if (at > 0) {
                    EXPECT_EQ(infos[at].depth, infos[at - 1].depth + 1);
                }
            }
            EXPECT_EQ(lines.back(), "bestmove " + infos[infos.size() - c.lines].pv[0]);
            for (std::size_t j = 0; j < c.lastDepth.size(); ++j)
                EXPECT_EQ(infos[infos.size() - c.lines + j].pv[0], c.lastDepth[j]);
        }
        EXPECT_EQ(quit(), 0);
        engine.reset();
    }
}

// With the option Ponder on, "bestmove" names the reply the engine expects:
// the second move of the line it reported last, when the line has one.
TEST_F(UciSearch, PonderOptionNamesTheExpectedReply) {
    struct Case {
        std::vector<const char*> options;
        const char* position;
        const char* go;
        const char* release; // empty: none
        bool releaseHeld;    // the release waits until the search has ended by itself
        bool ponderMove;
    };
    const Case cases[] = {
        {{}, "startpos", "go depth 5", "", false, false},
        {{"setoption name Ponder value true"}, "startpos", "go depth 5", "", false, true},
        {{"setoption name PONDER value true"},
         "startpos moves e2e4",
         "go ponder depth 4",
         "ponderhit",
         false,
         true},
        // The held answer keeps its ponder move.
        {{"setoption name ponder value true"},
         "startpos",
         "go ponder depth 3",
         "ponderhit",
         true,
         true},
        {{"setoption name Ponder value true"},
         "startpos",
         "go infinite depth 3",
         "stop",
         true,
         true},
        {{"setoption name Ponder value true", "setoption name MultiPV value 3"},
         "startpos",
         "go depth 4",
         "",
         false,
         true},
        {{"setoption name Ponder value true", "setoption name Ponder value false"},
         "startpos",
         "go depth 4",
         "",
         false,
         false},
        // A line of one move (the mate), a move answered without a search.
        {{"setoption name Ponder value true"}, BACK_RANK, "go depth 3", "", false, false},
        {{"setoption name Ponder value true"}, ONE_LEGAL_MOVE, "go depth 3", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        startEngine();
        for (const char* option : c.options)
            send(option);
        send(std::string("position ") + c.position);
        send(c.go);
        if (c.releaseHeld) {
            ASSERT_TRUE(waitForTurnsEnded(1));
        }
        if (*c.release) send(c.release);
        const std::vector<std::string> lines = untilBestMove();
        ASSERT_FALSE(lines.empty());
        InfoLine best;
        for (const std::string& line : lines) {
            InfoLine info;
            if (readInfoLine(line, info) && info.multiPv <= 1) best = info;
        }
        const std::vector<std::string> words = wordsOf(lines.back());
        if (c.ponderMove) {
            ASSERT_EQ(words.size(), 4u) << lines.back();
            ASSERT_GE(best.pv.size(), 2u);
            EXPECT_EQ(lines.back(), "bestmove " + best.pv[0] + " ponder " + best.pv[1]);
        } else {
            EXPECT_TRUE(isWellFormedBestMove(lines.back())) << lines.back();
        }
        EXPECT_EQ(quit(), 0);
        engine.reset();
    }
}

// "quit" and the end of input stop a running search and end the process
// with exit code 0; a search that would never end by itself shows that the
// stop happened.
TEST_F(UciSearch, QuitAndEndOfInputEndASearchingEngine) {
    for (const char* go : {"go infinite", "go ponder", "go ponder infinite", "go depth 99",
                           "go wtime 100000000 btime 100000000"}) {
        for (bool endOfInput : {false, true}) {
            SCOPED_TRACE(std::string(go) + (endOfInput ? " / end of input" : " / quit"));
            startEngine(false);
            send("position startpos");
            send(go);
            std::string line;
            ASSERT_TRUE(engine->readLine(line, ANSWER_MS)); // the search runs
            if (!endOfInput) send("quit");
            EXPECT_EQ(engine->waitForExit(ANSWER_MS), 0);
            EXPECT_EQ(engine->allErrors(), "");
            engine.reset();
        }
    }
}

// ---------------------------------------------------------------------------
// Commands at random moments to one engine. A model of the conversation knows
// which "go" still owes its answer and whether that answer is held back
// (infinite or ponder) or may come at any moment; at every "readyok" the
// number of "bestmove" lines read must fit the model exactly. Commands that
// end a search ("stop", "go", "position", a Hash size) wait for its answer,
// so after them every "go" so far has had its one "bestmove".

enum class Owed { NONE, RUNNING, HELD_PONDER, HELD_INFINITE, HELD_PONDER_INFINITE };

struct GoForm {
    const char* text;
    Owed owed;
};

const GoForm GO_FORMS[] = {
    {"go depth 1", Owed::RUNNING},
    {"go depth 3", Owed::RUNNING},
    {"go movetime 5", Owed::RUNNING},
    {"go movetime 40", Owed::RUNNING},
    {"go wtime 300 btime 300", Owed::RUNNING},
    {"go wtime 2000 btime 2000 winc 20 binc 20 movestogo 3", Owed::RUNNING},
    {"go infinite", Owed::HELD_INFINITE},
    {"go mate 2", Owed::RUNNING},
    {"go mate 2 infinite", Owed::HELD_INFINITE},
    {"go nodes 20000", Owed::RUNNING},
    {"go depth 3 searchmoves e2e4 d2d4", Owed::RUNNING},
    {"go infinite depth 2", Owed::HELD_INFINITE},
    {"go ponder", Owed::HELD_PONDER},
    {"go ponder depth 2", Owed::HELD_PONDER},
    {"go ponder wtime 300 btime 300", Owed::HELD_PONDER},
    {"go ponder movetime 20", Owed::HELD_PONDER},
    {"go ponder infinite", Owed::HELD_PONDER_INFINITE},
};

struct PositionForm {
    const char* text;
    bool accepted;
};

const PositionForm POSITION_FORMS[] = {
    {"position startpos", true},
    {"position startpos moves e2e4 e7e5 g1f3 b8c6", true},
    {"position startpos moves f2f3 e7e5 g2g4", true},      // mate in one
    {"position startpos moves f2f3 e7e5 g2g4 d8h4", true}, // mated
    {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", true}, // stalemated
    {"position fen k7/8/8/8/8/8/6q1/7K w - - 0 1", true},  // one legal move
    {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", true},
    {"position fen 8/8/8/4k3/8/8/8/4K2R w K - 0 1", true},
    {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", false}, // refused: no kings
};

class ConversationModel {
  public:
    explicit ConversationModel(EngineProcess& process) : engine(process) {}

    void send(const std::string& line) {
        engine.send(line);
        drain();
    }

    void go(const GoForm& form) {
        ++gos;
        send(form.text);
        // The earlier go has been answered before the new search started; on
        // a refused board the new one is answered at once.
        owed = boardAccepted ? form.owed : Owed::NONE;
    }
    void stop() {
        send("stop");
        owed = Owed::NONE;
    }
    void ponderHit() {
        send("ponderhit");
        if (owed == Owed::HELD_PONDER) owed = Owed::RUNNING;
        if (owed == Owed::HELD_PONDER_INFINITE) owed = Owed::HELD_INFINITE;
    }
    void setPosition(const PositionForm& form) {
        send(form.text);
        owed = Owed::NONE;
        boardAccepted = form.accepted;
    }
    void setHash(int megabytes) {
        send("setoption name Hash value " + std::to_string(megabytes));
        owed = Owed::NONE;
    }

    // "isready", and the count of answers checked against the model at "readyok".
    void sync() {
        engine.send("isready");
        std::string line;
        for (;;) {
            if (!engine.readLine(line, ANSWER_MS)) {
                ADD_FAILURE() << "no readyok; history:\n" << history;
                return;
            }
            if (line == "readyok") break;
            take(line);
        }
        switch (owed) {
        case Owed::NONE:
            EXPECT_EQ(answers, gos) << history;
            break;
        case Owed::RUNNING:
            EXPECT_TRUE(answers == gos || answers == gos - 1) << history;
            if (answers == gos) owed = Owed::NONE;
            break;
        default:
            EXPECT_EQ(answers, gos - 1) << history;
            break;
        }
    }

    int gos = 0;
    int answers = 0;
    std::string history; // the commands sent, for failure messages

  private:
    // Reads what has arrived so far without waiting, so the engine never
    // blocks on a full pipe while the test sends.
    void drain() {
        engine.allOutput();
        std::string line;
        while (engine.readLine(line, 1))
            take(line);
    }
    void take(const std::string& line) {
        if (!isBestMove(line)) return;
        ++answers;
        history += "  < " + line + "\n";
        EXPECT_TRUE(isWellFormedBestMove(line)) << line;
        EXPECT_LE(answers, gos) << history;
    }

    EngineProcess& engine;
    Owed owed = Owed::NONE;
    bool boardAccepted = true;
};

TEST_F(UciSearch, RandomCommandsGiveOneBestMovePerGo) {
    constexpr int ROUNDS = 4;
    constexpr int STEPS_PER_ROUND = 80;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::mt19937 random(20261215 + round);
        startEngine(false);
        ConversationModel model(*engine);
        const auto pick = [&](int n) { return static_cast<int>(random() % n); };
        for (int step = 0; step < STEPS_PER_ROUND; ++step) {
            const int roll = pick(100);
            if (roll < 30) {
                const GoForm& form = GO_FORMS[pick(std::size(GO_FORMS))];
                model.history += form.text + std::string("\n");
                model.go(form);
            } else if (roll < 45) {
                model.history += "stop\n";
                model.stop();
            } else if (roll < 55) {
                model.history += "ponderhit\n";
                model.ponderHit();
            } else if (roll < 70) {
                const PositionForm& form = POSITION_FORMS[pick(std::size(POSITION_FORMS))];
                model.history += form.text + std::string("\n");
                model.setPosition(form);
            } else if (roll < 73) {
                const int megabytes = 1 << pick(4);
                model.history += "setoption Hash " + std::to_string(megabytes) + "\n";
                model.setHash(megabytes);
            } else if (roll < 88) {
                model.history += "isready\n";
                model.sync();
            } else {
                // Let the searches run into their own ends now and then.
                std::this_thread::sleep_for(std::chrono::milliseconds(pick(30)));
            }
            if (::testing::Test::HasFailure()) break;
        }
        // Every go answered once: after "stop", nothing may be owed.
        model.stop();
        model.sync();
        EXPECT_EQ(model.answers, model.gos) << model.history;
        // And the end comes at any moment, often in the middle of a search.
        const GoForm& last = GO_FORMS[pick(std::size(GO_FORMS))];
        model.history += last.text + std::string("\n");
        model.go(last);
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(20)));
        if (round % 2 == 0) engine->send("quit");
        EXPECT_EQ(engine->waitForExit(ANSWER_MS), 0) << model.history;
        // A race found by the thread sanitizer ends the engine with a report.
        EXPECT_EQ(engine->allErrors().find("ThreadSanitizer"), std::string::npos)
            << engine->allErrors();
        EXPECT_EQ(engine->allErrors(), "");
        engine.reset();
        if (::testing::Test::HasFailure()) break;
    }
}

// An info line longer than any fixed buffer reaches the pipe whole: a root
// line of the greatest length the search can build.
TEST(UciInfoLine, LongLinesAreWrittenWhole) {
    test::initTablesOnce();
    PrincipalVariation line;
    const Move shuffle[4] = {Move::make(1, 18, WHITE_KNIGHT, WHITE_KNIGHT, false),
                             Move::make(57, 42, BLACK_KNIGHT, BLACK_KNIGHT, false),
                             Move::make(18, 1, WHITE_KNIGHT, WHITE_KNIGHT, false),
                             Move::make(42, 57, BLACK_KNIGHT, BLACK_KNIGHT, false)};
    for (int i = 0; i < MAX_PLY; ++i)
        line.moves[line.length++] = shuffle[i % 4];
    line.score = -123;
    std::string pv = "g1f3 g8f6 f3g1 f6g8";
    for (int i = 1; i < MAX_PLY / 4; ++i)
        pv += " g1f3 g8f6 f3g1 f6g8";
    const std::string expected = "info time 123456 depth 42 seldepth 77 nodes 2000000000 "
                                 "nps 1999999 score cp -123 pv " +
                                 pv + "\n";
    ASSERT_GT(expected.size(), 500u);

    // The conversation writes to standard output: point it at a pipe for the call.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedOutput = dup(STDOUT_FILENO);
    ASSERT_GE(savedOutput, 0);
    ASSERT_GE(dup2(pipeEnds[1], STDOUT_FILENO), 0);
    UciProtocol uci(test::testEngine());
    uci.searchInfo(123456, 42, 77, 2000000000, 1999999, line);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    close(pipeEnds[1]);
    std::string written;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        written.append(chunk, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    EXPECT_EQ(written, expected);
}

} // namespace
} // namespace vardel

namespace vardel {
namespace {

// The legal moves of a FEN position in coordinate text.
std::vector<std::string> legalMovesOf(const std::string& fen) {
    Game record;
    Position board = test::boardFromFen(record, fen);
    MoveList legal;
    legal.generateLegal(board);
    std::vector<std::string> moves;
    for (int i = 0; i < legal.count; ++i)
        moves.push_back(coordinateText(legal.entries[i].move));
    return moves;
}

// The depth and first move of the last reported line of a search (0 and
// "" when it reported none).
std::pair<int, std::string> lastReportedLine(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::vector<std::string> words = wordsOf(*line);
        const auto pv = std::find(words.begin(), words.end(), "pv");
        const auto depth = std::find(words.begin(), words.end(), "depth");
        if (words.empty() || words[0] != "info" || pv == words.end() || pv + 1 == words.end() ||
            depth == words.end() || depth + 1 == words.end())
            continue;
        return {std::stoi(depth[1]), pv[1]};
    }
    return {0, ""};
}

// With several search threads every kind of search still ends in exactly
// one legal bestmove, and the conversation goes on as with one thread. The
// move played is the first of the last line reported, also when a helper
// completed the deepest iteration; a depth limit is reached, never passed.
TEST_F(UciSearch, SeveralThreadsAnswerEveryKindOfSearchOnce) {
    const std::string middlegame =
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    const std::string kiwipete =
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string mateInTwo = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
    struct Case {
        const std::string& fen;
        std::vector<const char*> setup; // options before the search
        const char* go;
        std::vector<const char*> releases; // sent after a pause; none: ends by itself
    };
    // Small limits: the sanitizer builds search some fifty times slower.
    const Case cases[] = {
        {middlegame, {}, "go depth 5", {}},
        {kiwipete, {}, "go movetime 300", {}},
        {middlegame, {}, "go nodes 5000", {}},
        {kiwipete, {}, "go wtime 2000 btime 2000 winc 20 binc 20", {}},
        {middlegame, {}, "go infinite", {"stop"}},
        {kiwipete,
         {"setoption name Ponder value true"},
         "go ponder wtime 2000 btime 2000",
         {"ponderhit"}},
        {middlegame, {"setoption name MultiPV value 3"}, "go depth 4", {}},
        {kiwipete, {"setoption name MultiPV value 1"}, "go depth 4 searchmoves e2a6 d5e6", {}},
        {mateInTwo, {}, "go mate 2", {}},
    };
    for (const int threads : {2, 4}) {
        startEngine();
        send("setoption name Threads value " + std::to_string(threads));
        EXPECT_TRUE(sync().empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(threads) + " threads: " + c.go);
            for (const char* option : c.setup)
                send(option);
            send("position fen " + c.fen);
            send(c.go);
            if (!c.releases.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (const char* release : c.releases)
                    send(release);
            }
            const std::vector<std::string> lines = untilBestMove();
            ASSERT_FALSE(lines.empty());
            const std::string move = lines.back().substr(9, lines.back().find(' ', 9) - 9);
            const std::vector<std::string> legal = legalMovesOf(c.fen);
            EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << lines.back();
            const bool multiPv =
                c.setup.size() == 1 &&
                std::string(c.setup[0]).find("MultiPV value 3") != std::string::npos;
            if (!multiPv) {
                EXPECT_EQ(lastReportedLine(lines).second, move) << joined(lines);
            }
            if (std::string(c.go).rfind("go depth ", 0) == 0) {
                EXPECT_EQ(lastReportedLine(lines).first, std::stoi(std::string(c.go).substr(9)))
                    << joined(lines);
            }
            if (std::string(c.go).find("searchmoves") != std::string::npos) {
                EXPECT_TRUE(move == "e2a6" || move == "d5e6") << move;
            }
            if (multiPv) {
                EXPECT_NE(joined(lines).find(" multipv 3 "), std::string::npos);
            }
            // Exactly one answer: nothing more arrives before readyok.
            EXPECT_EQ(countBestMoves(sync()), 0);
        }
        // Searches that end before the helpers' threads are awake: the main
        // thread takes their part back instead of waiting for them, and a
        // helper woken late must not start on a search that has ended or
        // miss the next one.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(threads) + " threads, short search " +
                         std::to_string(round));
            send("position fen " + (round % 2 ? kiwipete : middlegame));
            send("go depth 1");
            EXPECT_EQ(countBestMoves(untilBestMove()), 1);
        }
        send("position fen " + kiwipete);
        send("go depth 4");
        const std::vector<std::string> lines = untilBestMove();
        EXPECT_EQ(countBestMoves(lines), 1);
        EXPECT_EQ(lastReportedLine(lines).first, 4) << joined(lines);
        EXPECT_EQ(countBestMoves(sync()), 0);
        EXPECT_EQ(quit(), 0);
        EXPECT_EQ(engine->allErrors(), "");
    }
}

} // namespace
} // namespace vardel

namespace vardel {
namespace {

// Node counts past the 32-bit widths, as an analysis of hours reaches them,
// in seconds: the search's count starts just below 2^31 and 2^32. The info
// lines carry the whole count and its rate, and so does the log's block.
TEST(UciNodeCounts, CountsPastThirtyTwoBitsReachTheInfoLinesAndTheLog) {
    const NodeCount starts[] = {(NodeCount{1} << 31) - 1000, (NodeCount{1} << 32) - 1000};
    for (const NodeCount start : starts) {
        SCOPED_TRACE(start);
        const auto engine = std::make_unique<Engine>();
        test::RecordedConversation<UciProtocol> uci(*engine);
        uci.handleLine("isready");
        engine->brain.worker().nodeCountStart = start;
        test::LogCapture log;
        uci.handleLine("position startpos");
        uci.handleLine("go depth 6");
        ASSERT_NE(uci.waitFor("bestmove"), "");

        NodeCount lastNodes = 0;
        for (const std::string& line : uci.lines()) {
            const std::vector<std::string> words = wordsOf(line);
            const auto nodes = std::find(words.begin(), words.end(), "nodes");
            if (nodes == words.end()) continue;
            const NodeCount count = std::stoll(nodes[1]);
            const NodeCount rate = std::stoll(nodes[3]);
            const NodeCount time = std::stoll(words[2]);
            EXPECT_GE(count, lastNodes) << line;
            EXPECT_GT(count, start) << line;
            // Nodes per second from the count and a time read a moment apart
            // (0 when that earlier reading was still 0 ms).
            if (time > 1 || (time == 1 && rate != 0)) {
                EXPECT_GE(rate, static_cast<NodeCount>(count * 1000.0 / (time + 1))) << line;
            }
            lastNodes = count;
        }
        EXPECT_GT(lastNodes, start + 1000) << "the count passed the width";

        const std::string text = log.text();
        const std::size_t at = text.find("Besuchte Knoten: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(std::stoll(text.substr(at + 17)), lastNodes);
    }
}

std::int64_t usedTableEntries(const TranspositionTable& table) {
    std::int64_t used = 0;
    for (std::int64_t i = 0; i < table.count; ++i)
        used += table.entries[i].bound != BOUND_EMPTY;
    return used;
}

// The button empties the table and the pawn table: a search after it counts
// the nodes of the same search in a fresh engine. Pressed during a search,
// the search answers first.
TEST(UciClearHash, EmptiesTheTablesAndARunningSearchAnswersFirst) {
    const auto engine = std::make_unique<Engine>();
    test::RecordedConversation<UciProtocol> uci(*engine);
    uci.handleLine("isready");
    const auto search = [&] {
        const std::size_t from = uci.lines().size();
        uci.handleLine("position fen rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
        uci.handleLine("go depth 7");
        EXPECT_NE(uci.waitFor("bestmove", from), "");
        return engine->brain.worker().stats.nodes.load();
    };
    const NodeCount fresh = search();
    EXPECT_NE(search(), fresh) << "the second search uses the first one's table";
    ASSERT_GT(usedTableEntries(engine->transpositionTable), 0);

    uci.handleLine("setoption name Clear Hash");
    EXPECT_EQ(usedTableEntries(engine->transpositionTable), 0);
    const PawnHashTable& pawns = engine->brain.worker().eval.pawnTable;
    for (const PawnEntry& entry : pawns.entries)
        ASSERT_EQ(entry.keyLow, 0xFFFFFFFFu);
    EXPECT_EQ(search(), fresh);

    const std::size_t from = uci.lines().size();
    uci.handleLine("go infinite");
    ASSERT_NE(uci.waitFor("info", from), "");
    uci.handleLine("setoption name Clear Hash value");
    EXPECT_NE(uci.waitFor("bestmove", from, 0), "") << "answered before the button returns";
    EXPECT_EQ(usedTableEntries(engine->transpositionTable), 0);
}

// "go nodes" takes a budget beyond 32 bits, up to 2^63 - 1.
TEST(UciNodeCounts, GoNodesTakesSixtyFourBitBudgets) {
    const auto engine = std::make_unique<Engine>();
    test::RecordedConversation<UciProtocol> uci(*engine);
    uci.handleLine("isready");
    const struct {
        const char* text;
        NodeCount limit;
    } cases[] = {{"5000000000", 5000000000},
                 {"9223372036854775807", INT64_MAX},
                 {"99999999999999999999", INT64_MAX}};
    std::size_t from = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uci.handleLine("position startpos");
        uci.handleLine(std::string("go depth 2 nodes ") + c.text);
        EXPECT_EQ(engine->brain.nodeLimit.load(), c.limit);
        EXPECT_NE(uci.waitFor("bestmove", from), "");
        from = uci.lines().size();
    }
}

} // namespace
} // namespace vardel
