// The search's rules one at a time: the table's replacement and mate
// conversion, move ordering and the static exchange, the quiescence search's
// stand pat, delta pruning and recapture rule, and alpha-beta's draw, mate,
// table and razoring rules.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "search/brain.h"
#include "search/transposition_table.h"
#include "support/search_setup.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vardel {
namespace {

using test::setUpFreshSearch;
using test::testEngine;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* OTHER = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

Move moveFromText(const char* text) {
    Move move;
    EXPECT_TRUE(parseCoordinateMove(testEngine().position, text, move)) << text;
    return move;
}

// A table of one slot: every position meets every other.
// A table of one slot: every position meets every other.
class OneSlotTable : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpFreshSearch(START);
        testEngine().transpositionTable.resize(1);
        testEngine().transpositionTable.age = 0;
    }
    void TearDown() override { testEngine().transpositionTable.resize(DEFAULT_HASH_ENTRIES); }

    TableCounters counters;
};

TEST_F(OneSlotTable, ReplacementByAgeAndDepth) {
    TranspositionTable& table = testEngine().transpositionTable;
    const Move e4 = moveFromText("e2e4");
    table.store(testEngine().position.hashKey, BOUND_EXACT, 500, 10, &e4, counters);
    EXPECT_EQ(counters.writes, 1);

    // Same position, shallower: refused even from a later search.
    table.newSearch();
    table.store(testEngine().position.hashKey, BOUND_LOWER, 400, 20, nullptr, counters);
    EXPECT_EQ(counters.rejectedWrites, 1);
    // Equal depth replaces; no move given keeps the stored one.
    table.store(testEngine().position.hashKey, BOUND_LOWER, 500, 20, nullptr, counters);
    HashEntry entry;
    ASSERT_TRUE(table.probe(testEngine().position.hashKey, entry, counters));
    EXPECT_EQ(entry.bound, BOUND_LOWER);
    EXPECT_EQ(entry.value, 20);
    EXPECT_EQ(entry.age, table.age);
    EXPECT_EQ(entry.move, e4.word);

    // Another position: a deeper entry of this search stays ...
    testEngine().setPosition(OTHER, true);
    EXPECT_FALSE(table.probe(testEngine().position.hashKey, entry, counters));
    table.store(testEngine().position.hashKey, BOUND_UPPER, 100, -5, nullptr, counters);
    EXPECT_EQ(counters.conflicts, 1);
    EXPECT_EQ(counters.rejectedWrites, 2);
    // ... one of an earlier search is replaced whatever the depths.
    table.newSearch();
    table.store(testEngine().position.hashKey, BOUND_UPPER, 100, -5, nullptr, counters);
    EXPECT_EQ(counters.conflicts, 2);
    ASSERT_TRUE(table.probe(testEngine().position.hashKey, entry, counters));
    EXPECT_EQ(entry.depth, 100);
    EXPECT_EQ(entry.move, 0u); // a replaced entry takes no old move along
    EXPECT_EQ(counters.hits, 2);
    EXPECT_EQ(counters.misses, 1);
}

// Threads sharing the table hand each other their results through it: there
// a position's entry from an earlier search gives way to this search's
// however deep it is; within one search the deeper entry still stays.
TEST_F(OneSlotTable, OnASharedTableThisSearchReplacesTheSamePositionsOlderEntry) {
    TranspositionTable& table = testEngine().transpositionTable;
    const HashKey key = testEngine().position.hashKey;
    const Move e4 = moveFromText("e2e4");
    table.store<true>(key, BOUND_EXACT, 900, 10, &e4, counters);
    table.newSearch();
    table.store<true>(key, BOUND_UPPER, 300, -20, nullptr, counters);
    HashEntry entry;
    ASSERT_TRUE(table.probe(key, entry, counters));
    EXPECT_EQ(entry.depth, 300);
    EXPECT_EQ(entry.value, -20);
    EXPECT_EQ(entry.bound, BOUND_UPPER);
    EXPECT_EQ(entry.age, table.age);
    EXPECT_EQ(entry.move, e4.word); // no move given: the stored one stays
    table.store<true>(key, BOUND_LOWER, 200, 30, nullptr, counters);
    EXPECT_EQ(counters.rejectedWrites, 1);
    EXPECT_EQ(counters.writes, 2);
}

TEST_F(OneSlotTable, AnEntryFrom256SearchesAgoCountsAsCurrent) {
    TranspositionTable& table = testEngine().transpositionTable;
    table.store(testEngine().position.hashKey, BOUND_EXACT, 800, 0, nullptr, counters);
    for (int i = 0; i < 256; ++i)
        table.newSearch();
    testEngine().setPosition(OTHER, true);
    table.store(testEngine().position.hashKey, BOUND_EXACT, 100, 0, nullptr, counters);
    EXPECT_EQ(counters.rejectedWrites, 1);
}

TEST(TableValues, MateScoresAreStoredRelativeToTheNode) {
    EXPECT_EQ(valueToTable(30190, 5), 30195);
    EXPECT_EQ(valueFromTable(30195, 3), 30192);
    EXPECT_EQ(valueToTable(-30197, 3), -30200);
    EXPECT_EQ(valueFromTable(-30200, 3), -30197);
    EXPECT_EQ(valueToTable(30050, 7), 30050); // the win range is not adjusted
    EXPECT_EQ(valueToTable(-30100, 2), -30102);
    EXPECT_EQ(valueToTable(30100, 2), 30100);
}

// alphaBeta at ply 1 of a fresh search state, pruning on.
int searchNode(int depth, int alpha, int beta) {
    testEngine().brain.worker().noPruning = false;
    testEngine().brain.worker().repetitionLimit = 3;
    testEngine().brain.worker().rootAlpha = -MATE_SCORE;
    testEngine().brain.worker().rootBeta = MATE_SCORE;
    testEngine().brain.worker().activeTimeControl = &testEngine().infiniteTimeControl;
    testEngine().brain.worker().stopRequested.store(false);
    return testEngine().brain.worker().alphaBeta(depth, alpha, beta, 1);
}

TEST(AlphaBeta, AWinRangeLowerBoundCutsAtAnyDepth) {
    setUpFreshSearch(START);
    TableCounters counters;
    testEngine().transpositionTable.store(testEngine().position.hashKey, BOUND_LOWER, 0, 30050,
                                          nullptr, counters);
    testEngine().brain.worker().stats = {};
    EXPECT_EQ(searchNode(800, -100, 100), 30050);
    EXPECT_EQ(testEngine().brain.worker().stats.nodes, 0);
    // An ordinary value needs the depth.
    setUpFreshSearch(START);
    testEngine().transpositionTable.store(testEngine().position.hashKey, BOUND_LOWER, 0, 500,
                                          nullptr, counters);
    testEngine().brain.worker().stats = {};
    EXPECT_NE(searchNode(200, -100, 100), 500);
    EXPECT_GT(testEngine().brain.worker().stats.nodes, 0);
}

TEST(AlphaBeta, CheckmateAtPlyThreeIsStoredAsMateFromTheNode) {
    // Black to move is mated (Qg7 mate is already on the board).
    setUpFreshSearch("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    testEngine().brain.worker().noPruning = false;
    testEngine().brain.worker().repetitionLimit = 3;
    EXPECT_EQ(testEngine().brain.worker().alphaBeta(100, -MATE_SCORE, MATE_SCORE, 3), -30197);
    HashEntry entry;
    TableCounters counters;
    ASSERT_TRUE(
        testEngine().transpositionTable.probe(testEngine().position.hashKey, entry, counters));
    EXPECT_EQ(entry.value, -30200);
    EXPECT_EQ(entry.bound, BOUND_EXACT);
}

TEST(AlphaBeta, DrawRules) {
    // The fifty-move counter at 100: every node is a draw at once.
    setUpFreshSearch("4k3/8/8/8/8/8/Q7/4K3 w - - 100 80");
    testEngine().brain.worker().stats = {};
    EXPECT_EQ(searchNode(400, -50, 50), 0);
    EXPECT_EQ(testEngine().brain.worker().stats.nodes, 0);
    EXPECT_TRUE(testEngine().brain.worker().frames[1].noStore);

    // A position seen twice is a draw with limit 2, not with limit 3 (the
    // set-up position has no entry of its own, so Nf3 is the one that recurs).
    setUpFreshSearch(START);
    for (const char* text : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}) {
        Move move = moveFromText(text);
        UndoRecord undo;
        ASSERT_TRUE(testEngine().position.makeMove(move, undo));
    }
    ASSERT_EQ(testEngine().game.repetitionCount(testEngine().position), 2);
    testEngine().brain.worker().setRoot(testEngine().position);
    testEngine().brain.worker().repetitionLimit = 2;
    testEngine().brain.worker().noPruning = false;
    EXPECT_EQ(testEngine().brain.worker().alphaBeta(300, 40, 60, 1), 0);
    testEngine().brain.worker().repetitionLimit = 3;
    EXPECT_NE(testEngine().brain.worker().alphaBeta(300, 40, 60, 1), 0);
    testEngine().game.clear();
}

TEST(AlphaBeta, RazoringNeverInCheckOrAtAPvNode) {
    // White is a queen down: a last-ply node with a high alpha razors ...
    setUpFreshSearch("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1");
    testEngine().brain.worker().stats = {};
    searchNode(100, 1500, 1501);
    EXPECT_EQ(testEngine().brain.worker().stats.razorings, 1);
    // ... but not on the root's window ...
    testEngine().brain.worker().stats = {};
    testEngine().brain.worker().noPruning = false;
    testEngine().brain.worker().rootAlpha = 1500;
    testEngine().brain.worker().rootBeta = 1600;
    testEngine().brain.worker().alphaBeta(100, -1600, -1500, 1);
    EXPECT_EQ(testEngine().brain.worker().stats.razorings, 0);
    // ... nor in check.
    setUpFreshSearch("rnb1kbnr/pppp1ppp/8/4p2Q/8/8/PPPPqPPP/RNB1KBNR w KQkq - 0 1");
    ASSERT_TRUE(testEngine().position.inCheck());
    testEngine().brain.worker().stats = {};
    searchNode(100, 1500, 1501);
    EXPECT_EQ(testEngine().brain.worker().stats.razorings, 0);
}

TEST(Quiescence, StandPatAndDeltaPruning) {
    setUpFreshSearch(START);
    testEngine().brain.worker().frames[1].evalBonus = 0;
    // Standing pat at or above beta returns beta itself.
    EXPECT_EQ(testEngine().brain.worker().quiesce(0, -500, -400, 1), -400);
    // Nothing to capture: the static value inside the window.
    const int standPat = testEngine().brain.worker().quiesce(0, -500, 500, 1);
    EXPECT_GT(standPat, -500);
    EXPECT_LT(standPat, 500);
    // At ply 100 the static value is returned.
    EXPECT_EQ(testEngine().brain.worker().quiesce(0, -500, 500, MAX_PLY), standPat);

    // White can take a pawn, but nothing reaches an alpha a rook above.
    setUpFreshSearch("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    testEngine().brain.worker().stats = {};
    EXPECT_EQ(testEngine().brain.worker().quiesce(0, 800, 900, 1), 800);
    EXPECT_EQ(testEngine().brain.worker().stats.nodes, 0);
    // Within reach the capture is searched.
    testEngine().brain.worker().stats = {};
    testEngine().brain.worker().quiesce(0, -50, 50, 1);
    EXPECT_EQ(testEngine().brain.worker().stats.nodes, 1);
}

TEST(Quiescence, DeepInTheSequenceOnlyRecapturesAreSearched) {
    // White to move may take the queen on d5, but the last move went to a6.
    setUpFreshSearch("4k3/8/b7/3q4/4P3/8/8/4K3 b - - 0 1");
    Move toA6 = moveFromText("a6b5");
    UndoRecord undo;
    ASSERT_TRUE(testEngine().brain.worker().pos.makeMove(toA6, undo));
    testEngine().brain.worker().stats = {};
    testEngine().brain.worker().quiesce(-700, -MATE_SCORE, MATE_SCORE, 1);
    EXPECT_EQ(testEngine().brain.worker().stats.nodes, 0);
    testEngine().brain.worker().quiesce(-500, -MATE_SCORE, MATE_SCORE, 1);
    EXPECT_GT(testEngine().brain.worker().stats.nodes, 0);
    testEngine().brain.worker().pos.unmakeMove(toA6, undo);
}

TEST(MoveOrdering, CaptureScores) {
    struct Case {
        const char* fen;
        const char* move;
        int score;
    };
    const Case cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 975}, // pawn takes queen
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", 970},   // king takes queen
        {"4k3/8/8/8/8/8/3p4/3QK3 w - - 0 1", "d1d2", 96},   // queen takes pawn
        {"4k3/8/8/8/8/8/4p3/3QK3 w - - 0 1", "d1e2", 96},   // queen takes pawn
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 6000}, // promotion to a queen
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1n", 3000}, // black knight promotion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        setUpFreshSearch(c.fen);
        MoveList list;
        list.generateCaptures(testEngine().position);
        testEngine().brain.worker().scoreCaptures(list);
        const Move wanted = moveFromText(c.move);
        bool seen = false;
        for (int i = 0; i < list.count; ++i) {
            if (!list.entries[i].move.sameMove(wanted)) continue;
            EXPECT_EQ(list.entries[i].score, c.score);
            seen = true;
        }
        EXPECT_TRUE(seen);
    }

    // A pawn recapturing on the square just captured on scores 100 + 150.
    setUpFreshSearch("4k3/8/8/3p4/2N5/1P6/8/4K3 b - - 0 1");
    Move capture = moveFromText("d5c4");
    UndoRecord undo;
    ASSERT_TRUE(testEngine().brain.worker().pos.makeMove(capture, undo));
    MoveList list;
    list.generateCaptures(testEngine().brain.worker().pos);
    testEngine().brain.worker().scoreCaptures(list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].score, 250);
    testEngine().brain.worker().pos.unmakeMove(capture, undo);
}

TEST(MoveOrdering, PickNextTakesTheHighestAndTheEarlierOfEqualScores) {
    // Each pick swaps the chosen entry to the cursor, which reorders the rest.
    struct Case {
        std::vector<int> scores;
        std::vector<std::uint32_t> order; // move words, entry i holds word i + 1
    };
    const Case cases[] = {
        {{5, 9, 9, 1}, {2, 3, 1, 4}},
        {{-3, -1, -7, -1, INT_MIN, INT_MAX}, {6, 2, 4, 1, 3, 5}},
        {{0}, {1}},
    };
    for (const Case& c : cases) {
        MoveList list;
        list.count = static_cast<int>(c.scores.size());
        for (int i = 0; i < list.count; ++i) {
            list.entries[i].move.word = static_cast<std::uint32_t>(i + 1);
            list.entries[i].score = c.scores[i];
        }
        list.cursor = list.entries;
        std::vector<std::uint32_t> order;
        while (MoveEntry* entry = SearchWorker::pickNext(list))
            order.push_back(entry->move.word);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(SearchWorker::pickNext(list), nullptr);
    }
}

TEST(MoveOrdering, StaticExchange) {
    struct Case {
        const char* fen;
        const char* move;
        int gain;
    };
    const Case cases[] = {
        // Pawn takes a knight that a pawn defends: 325 - 100.
        {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 225},
        // Queen takes a pawn that a pawn defends: 100 - 975.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -875},
        // An undefended pawn.
        {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 100},
        // c4xd5 with e4 beside it against c6 and e6: the pawns as they stand.
        {"4k3/8/2p1p3/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpFreshSearch(c.fen);
        Move move = moveFromText(c.move);
        EXPECT_EQ(testEngine().brain.worker().staticExchange(move), c.gain);
    }
}

// Stored castling moves are checked like generated ones: in Chess960 only
// the king taking the rook of a right it may use now; a two-file king step
// is no move there, and a king-takes-rook word is none in standard chess.
TEST(MoveOrdering, PseudoLegalityOfStoredCastling) {
    testEngine().variant = Engine::Variant::FROM_FEN;
    const auto rookCastle = [](Square king, Square rook, int code) {
        Move move = Move::make(king, rook, code, code, false);
        move.word |= Move::ROOK_CASTLE_FLAG;
        return move;
    };
    struct Case {
        const char* fen;
        Move move;
        bool pseudoLegal;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", rookCastle(6, 7, WHITE_KING), true},
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", rookCastle(6, 2, WHITE_KING), true},
        // Right gone, path blocked, transit square attacked, wrong rook.
        {"4k3/8/8/8/8/8/8/RK3R2 w F - 0 1", rookCastle(6, 7, WHITE_KING), false},
        {"4k3/8/8/8/8/8/8/RK2NR2 w AF - 0 1", rookCastle(6, 2, WHITE_KING), false},
        {"4k3/8/8/8/8/4r3/8/RK3R2 w AF - 0 1", rookCastle(6, 2, WHITE_KING), false},
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", rookCastle(6, 0, WHITE_KING), false},
        // A standard castling word on a Chess960 board, and the reverse.
        {"4k3/8/8/8/8/8/8/R3KR2 w AF - 0 1", Move::make(3, 1, WHITE_KING, WHITE_KING, false),
         false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", rookCastle(3, 0, WHITE_KING), false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", Move::make(3, 1, WHITE_KING, WHITE_KING, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpFreshSearch(c.fen);
        EXPECT_EQ(testEngine().brain.worker().isPseudoLegal(c.move), c.pseudoLegal);
    }
}

TEST(MoveOrdering, PseudoLegalityOfStoredMoves) {
    setUpFreshSearch("4k3/8/8/8/8/8/1P6/QQ2K1N1 w - - 0 1");
    EXPECT_TRUE(testEngine().brain.worker().isPseudoLegal(moveFromText("g1f3")));
    // A killer whose from-square no longer holds its piece.
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(
        Move::make(6, 21, WHITE_KNIGHT, WHITE_KNIGHT, false)));
    // A slider whose line is blocked, a quiet move onto a piece.
    EXPECT_TRUE(testEngine().brain.worker().isPseudoLegal(
        Move::make(7, 23, WHITE_QUEEN, WHITE_QUEEN, false)));
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(
        Move::make(7, 21, WHITE_QUEEN, WHITE_QUEEN, false)));
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(
        Move::make(7, 6, WHITE_QUEEN, WHITE_QUEEN, false)));
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(Move{}));
    // The other side's move.
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(
        Move::make(59, 60, BLACK_KING, BLACK_KING, false)));

    // A promotion to a queen while the side has two queens is refused.
    setUpFreshSearch("4k3/1P6/8/8/8/8/8/QQ2K3 w - - 0 1");
    EXPECT_FALSE(testEngine().brain.worker().isPseudoLegal(
        Move::make(54, 62, WHITE_PAWN, WHITE_QUEEN, false)));
    EXPECT_TRUE(testEngine().brain.worker().isPseudoLegal(
        Move::make(54, 62, WHITE_PAWN, WHITE_KNIGHT, false)));

    // Castling needs the right, an empty path and no attacked square.
    setUpFreshSearch("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_TRUE(testEngine().brain.worker().isPseudoLegal(moveFromText("e1g1")));
    EXPECT_TRUE(testEngine().brain.worker().isPseudoLegal(moveFromText("e1c1")));
    setUpFreshSearch("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1");
    EXPECT_FALSE(
        testEngine().brain.worker().isPseudoLegal(Move::make(3, 1, WHITE_KING, WHITE_KING, false)));
    setUpFreshSearch("4k3/8/8/8/8/8/8/R3K2R w Q - 0 1");
    EXPECT_FALSE(
        testEngine().brain.worker().isPseudoLegal(Move::make(3, 1, WHITE_KING, WHITE_KING, false)));
}

TEST(MoveOrdering, KillersAndHistory) {
    setUpFreshSearch(START);
    const Move a = moveFromText("g1f3");
    const Move b = moveFromText("b1c3");
    testEngine().brain.worker().updateKillers(a, 4);
    testEngine().brain.worker().updateKillers(a, 4); // the same move does not push the other out
    testEngine().brain.worker().updateKillers(b, 4);
    EXPECT_TRUE(testEngine().brain.worker().frames[4].killer1.sameMove(b));
    EXPECT_TRUE(testEngine().brain.worker().frames[4].killer2.sameMove(a));
    testEngine().brain.worker().updateHistory(a, 700, 4);
    EXPECT_EQ(testEngine().brain.worker().frames[4].plyHistory[a.from()][a.to()], 700);
    EXPECT_EQ(testEngine().brain.worker().globalHistory[WHITE_KNIGHT][a.to()], 700);
}

} // namespace
} // namespace vardel
