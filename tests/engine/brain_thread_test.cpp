// The Brain's thread and its turn: think and stop between two threads, and
// the turn's decisions (book move, giving up, draws, mate and stalemate)
// as the listener hears them.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "notation/opening_book.h"
#include "search/brain.h"
#include "support/log_capture.h"
#include "support/search_setup.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

// Collects the turn's reports on the search thread; the test reads them
// after stop() has returned, which waits for the announcements.
class TurnListener : public test::RecordingListener {
  public:
    bool gameResult(ResultCode result) override {
        results.push_back(result);
        return endTurnOnResult;
    }
    bool endTurnOnResult = true;
};

class BrainThread : public ::testing::Test {
  protected:
    void SetUp() override {
        test::setUpFreshSearch("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        static const bool started = [] {
            // The log's path is set before the search thread can write to it.
            (void)test::notationLogPath();
            testEngine().brain.start();
            return true;
        }();
        (void)started;
        testEngine().brain.listener.store(&listener);
        testEngine().brain.activeTimeControl.store(&testEngine().infiniteTimeControl);
        testEngine().brain.maxDepth.store(3);
        testEngine().openingBook.clear();
    }
    void TearDown() override {
        testEngine().brain.stop();
        testEngine().brain.listener.store(nullptr);
        testEngine().openingBook.clear();
    }

    // One whole turn on the search thread from the given position.
    void playTurn(const char* fen, int depth = 3) {
        testEngine().setPosition(fen, true);
        testEngine().brain.maxDepth.store(depth);
        testEngine().brain.think();
        waitForTurn();
    }
    static void waitForTurn() {
        while (testEngine().brain.isThinking())
            std::this_thread::yield();
        testEngine().brain.stop(); // returns once the announcement is complete
    }

    TurnListener listener;
};

TEST_F(BrainThread, StopWithNoTurnReturnsAtOnceAndWritesNothing) {
    test::LogCapture log;
    testEngine().brain.stop();
    EXPECT_FALSE(testEngine().brain.isThinking());
    // The search thread notes each time it parks, on its own schedule (also
    // right after start): that line may fall into the capture; nothing else.
    std::string text = log.text();
    const std::string parked = "Brainthread sleeping.\r\n";
    for (std::size_t at; (at = text.find(parked)) != std::string::npos;)
        text.erase(at, parked.size());
    EXPECT_EQ(text, "");
}

TEST_F(BrainThread, AStoppedSearchStillPlaysALegalMove) {
    testEngine().brain.maxDepth.store(60); // never ends by itself with this clock
    testEngine().brain.think();
    EXPECT_TRUE(testEngine().brain.isThinking());
    testEngine().brain.stop();
    EXPECT_FALSE(testEngine().brain.isThinking());
    ASSERT_FALSE(listener.lines.empty());
    const std::string& last = listener.lines.back();
    ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
    // The move was played on the game.
    EXPECT_EQ(testEngine().game.size(), 1);
    EXPECT_EQ(testEngine().position.sideToMove, BLACK);
}

TEST_F(BrainThread, ThinkPlaysAndAnnouncesOneMove) {
    playTurn("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(listener.lines.back(), "bestmove d1d8");
    EXPECT_EQ(std::count_if(listener.lines.begin(), listener.lines.end(),
                            [](const std::string& l) { return l.rfind("bestmove", 0) == 0; }),
              1);
    // The turn's own draw and mate checks found nothing.
    EXPECT_TRUE(listener.results.empty());
}

TEST_F(BrainThread, TheBookMoveIsPlayedWithoutSearching) {
    // A two-slot book holding the position after 1. e4.
    Move e4;
    ASSERT_TRUE(parseCoordinateMove(testEngine().position, "e2e4", e4));
    UndoRecord undo;
    ASSERT_TRUE(testEngine().position.makeMove(e4, undo));
    const HashKey key = testEngine().position.hashKey;
    testEngine().position.unmakeMove(e4, undo);
    std::vector<unsigned char> image(24 + 2 * 12, 0);
    auto put = [&image](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(4, 2);
    const std::size_t slot = 24 + 12 * static_cast<std::size_t>(key % 2);
    put(slot, keyLow(key));
    put(slot + 4, keyHigh(key));
    put(slot + 8, 7);
    ASSERT_TRUE(testEngine().openingBook.loadBookBytes(image.data(), image.size()));

    playTurn("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_EQ(listener.lines.size(), 2u);
    // Depth 1, no nodes, and the move number as the score.
    EXPECT_EQ(listener.lines[0], "info time T depth 1 seldepth 1 nodes 0 nps X score cp 1 pv e2e4");
    EXPECT_EQ(listener.lines[1], "bestmove e2e4");
}

TEST_F(BrainThread, EndsOfTheGame) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        int lastScoreOfMover;
        ResultCode result;
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 0, BLACK_MATED},
        {"8/8/8/8/8/6k1/6q1/7K w - - 0 1", 0, WHITE_MATED},
        {"7k/8/5KQ1/8/8/8/8/8 b - - 0 1", 0, STALEMATE},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 0, DRAW_MATERIAL},
        {"4k3/pppp4/8/8/8/8/8/R3K3 b - - 0 1", -1600, ENGINE_RESIGNS}, // four pawns: a rook down
        {"4k3/pp6/8/8/8/8/8/R3K3 b - - 0 1", -1600, ENGINE_RESIGNS},
        {"4k3/8/8/8/8/8/Q7/4K3 w - - 100 80", 0, DRAW_FIFTY_MOVES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        listener.lines.clear();
        listener.results.clear();
        testEngine().setPosition(c.fen, true);
        engineEval().lastScore[position.sideToMove] = c.lastScoreOfMover;
        engineEval().lastScore[position.sideToMove ^ 1] = -c.lastScoreOfMover;
        const bool hopelessWithFourPawns =
            position.pieceCount[PAWN + position.sideToMove] > 2 && c.result == ENGINE_RESIGNS;
        testEngine().brain.maxDepth.store(2);
        testEngine().brain.think();
        waitForTurn();
        if (hopelessWithFourPawns) {
            // Three or more pawns: no resignation, the turn searches and plays.
            EXPECT_TRUE(listener.results.empty());
            continue;
        }
        ASSERT_EQ(listener.results.size(), 1u);
        EXPECT_EQ(listener.results[0], c.result);
    }
}

TEST_F(BrainThread, AKnightEachIsPlayedOnWithoutAClaim) {
    // A mate is still possible there (a king cornered behind its own knight).
    playTurn("4k3/8/8/3n4/8/8/3N4/4K3 w - - 0 1", 2);
    EXPECT_TRUE(listener.results.empty());
    EXPECT_EQ(listener.lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(testEngine().game.size(), 1);
}

// Turns the GUI has taken away, and analysis turns, end without a word and
// leave the game as it was: no claim, no book, no resignation, no move.
TEST_F(BrainThread, AnalysisAndCancelledTurnsPlayNothing) {
    auto expectNothingPlayed = [this](int side) {
        EXPECT_TRUE(listener.results.empty());
        for (const std::string& line : listener.lines)
            EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
        EXPECT_EQ(testEngine().game.size(), 0);
        EXPECT_EQ(testEngine().position.sideToMove, side);
    };

    // Ended by its depth limit: a claimable draw, a lost position, a mate,
    // none of them claimed or played; the search's lines are reported.
    for (const char* fen : {"4k3/8/8/8/8/8/Q7/4K3 w - - 100 80", "4k3/8/8/8/8/8/8/3NK3 w - - 0 1",
                            "4k3/pp6/8/8/8/8/8/R3K3 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        listener.lines.clear();
        testEngine().setPosition(fen, true);
        engineEval().lastScore[testEngine().position.sideToMove] = -1600;
        engineEval().lastScore[testEngine().position.sideToMove ^ 1] = 1600;
        testEngine().brain.maxDepth.store(2);
        testEngine().brain.analyse();
        waitForTurn();
        expectNothingPlayed(testEngine().position.sideToMove);
    }
    listener.lines.clear();
    testEngine().setPosition("4k3/8/8/8/8/8/Q7/4K3 w - - 0 1", true);
    testEngine().brain.maxDepth.store(2);
    testEngine().brain.analyse();
    waitForTurn();
    EXPECT_FALSE(listener.lines.empty()) << "the analysis reports its lines";

    // Stopped: cancel() drops a search that would otherwise play.
    for (bool analysis : {false, true}) {
        SCOPED_TRACE(analysis ? "analysis" : "engine's turn");
        listener.lines.clear();
        testEngine().setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true);
        testEngine().brain.maxDepth.store(60);
        if (analysis)
            testEngine().brain.analyse();
        else
            testEngine().brain.think();
        testEngine().brain.cancel();
        EXPECT_FALSE(testEngine().brain.isThinking());
        expectNothingPlayed(WHITE);
    }

    // The next turn is an ordinary one again.
    playTurn("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(listener.lines.back(), "bestmove d1d8");
}

TEST_F(BrainThread, AFrontEndThatDeclinesTheResultGetsTheSearchedMove) {
    listener.endTurnOnResult = false; // as the UCI conversation does
    playTurn("4k3/8/8/8/8/8/Q7/4K3 w - - 100 80", 2);
    ASSERT_EQ(listener.results.size(), 1u);
    EXPECT_EQ(listener.results[0], DRAW_FIFTY_MOVES);
    EXPECT_EQ(listener.lines.back().rfind("bestmove ", 0), 0u);
    // Without a legal move there is nothing to play: the null move says so.
    listener.lines.clear();
    listener.results.clear();
    playTurn("7k/8/5KQ1/8/8/8/8/8 b - - 0 1", 2);
    EXPECT_EQ(listener.lines.back(), "bestmove (none)");
}

} // namespace
} // namespace vardel
