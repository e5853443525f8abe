// The strength levels: the table from Elo to budget and choice, the choice
// among the best lines, and limited searches that never miss a mate in one.
#include "board/types.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "search/brain.h"
#include "search/strength.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace vardel {
namespace {

TEST(StrengthLevel, FullStrengthAtTheTopAndStrongerLevelsSearchMoreAndChooseBetter) {
    EXPECT_FALSE(strengthLevel(MAX_ELO).active());
    EXPECT_FALSE(strengthLevel(MAX_ELO + 500).active());
    EXPECT_EQ(strengthLevel(MIN_ELO - 500).elo, MIN_ELO);
    EXPECT_FALSE(strengthLevel(MIN_ELO).keepsMates);
    StrengthLevel previous = strengthLevel(MIN_ELO);
    for (int elo = MIN_ELO + 50; elo < MAX_ELO; elo += 50) {
        SCOPED_TRACE(elo);
        const StrengthLevel level = strengthLevel(elo);
        ASSERT_TRUE(level.active());
        EXPECT_TRUE(level.keepsMates);
        EXPECT_GE(level.nodes, previous.nodes);
        EXPECT_LE(level.temperature, previous.temperature);
        EXPECT_LE(level.maxLoss, previous.maxLoss);
        EXPECT_GE(level.lines, 1);
        EXPECT_LE(level.lines, MAX_CHOICE_LINES);
        previous = level;
    }
}

TEST(StrengthLevel, SeededRandomRepeatsItsSequence) {
    SeededRandom a, b;
    a.seed(42);
    b.seed(42);
    for (int i = 0; i < 100; ++i) {
        const double value = a.unit();
        ASSERT_EQ(value, b.unit());
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
    b.seed(43);
    EXPECT_NE(a.next(), b.next());
}

TEST(StrengthLevel, ChoiceKeepsMatesAndNeverTakesALineLostBeyondTheLevel) {
    SeededRandom random;
    random.seed(1);
    const StrengthLevel level = strengthLevel(1000);
    const int mate[] = {MATE_SCORE - 1, 500, 480};
    const int blunder[] = {50, 40, 50 - level.maxLoss - 1};
    const int even[] = {10, 10, 10};
    std::set<int> chosen;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(chooseLine(level, mate, 3, random), 0);
        ASSERT_NE(chooseLine(level, blunder, 3, random), 2);
        chosen.insert(chooseLine(level, even, 3, random));
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2})) << "equal lines are all played";
    // A single line is always the one played; the weakest level keeps no mate.
    EXPECT_EQ(chooseLine(level, even, 1, random), 0);
    std::set<int> weakest;
    const int closeToMate[] = {MATE_SCORE - 1, MATE_SCORE - 1, 0};
    for (int i = 0; i < 200; ++i)
        weakest.insert(chooseLine(strengthLevel(MIN_ELO), closeToMate, 3, random));
    EXPECT_EQ(weakest, (std::set<int>{0, 1}));
}

// A mate in one is played at every level above the weakest, whatever the
// seed: the search sees it at its first depth, and the choice keeps it.
TEST(StrengthLevel, EveryLevelAboveTheWeakestPlaysAMateInOne) {
    const char* const positions[] = {
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",                               // back rank
        "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", // scholar's mate
        "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1",                                     // queen and king
        "rnbqkbnr/ppppp2p/5p2/6p1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3",      // fool's mate
        "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1",                                  // smothered mate
        "4k3/8/4K3/8/8/8/8/7R w - - 0 1",                                     // rook and king
        "2kr4/ppp5/8/8/8/8/5PPP/6K1 b - - 0 1",                               // Black's back rank
    };
    Engine& engine = test::testEngine();
    test::initTablesOnce();
    SeededRandom random;
    for (int elo = MIN_ELO + 100; elo < MAX_ELO; elo += 100) {
        for (const char* fen : positions) {
            for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::to_string(elo) + " " + fen + " seed " + std::to_string(seed));
                ASSERT_TRUE(engine.setUpFresh(fen));
                random.seed(seed);
                SearchOrder order;
                order.clock = &engine.infiniteTimeControl;
                order.level = strengthLevel(elo);
                order.random = &random;
                SearchWorker& worker = engine.brain.worker();
                aimWorker(worker, engine.position, order);
                worker.stopRequested.store(false);
                engine.infiniteTimeControl.startMove(worker.pos, worker.eval, Move{}, 0, 0);
                SearchResult result{};
                ASSERT_TRUE(worker.searchBestMove(result));
                Position& board = worker.pos;
                UndoRecord undo;
                ASSERT_TRUE(board.makeMove(result.move, undo));
                EXPECT_TRUE(board.inCheck() && board.countLegalMoves() == 0)
                    << coordinateText(result.move) << " does not mate";
                board.unmakeMove(result.move, undo);
            }
        }
    }
}

} // namespace
} // namespace vardel
