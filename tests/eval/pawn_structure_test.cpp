// Pawn structure term and pawn hash table.
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

// A position on the board with a cold pawn table.
void setUpCold(const char* fen, GamePhase phase) {
    test::loadFen(fen, phase);
    clearPawnTable(engineEval().pawnTable);
}

// The entry of the current pawns, filled by one run of the pawn term.
const PawnEntry& filledEntry() {
    pawnStructure(testEngine().position, engineEval().pawnTable);
    bool found = false;
    const PawnEntry& entry = probePawnTable(testEngine().position, engineEval().pawnTable, found);
    EXPECT_TRUE(found);
    return entry;
}

constexpr int column(char file) {
    return 'h' - file + 1;
}

TEST(PawnTable, ClearEmptiesEveryEntryAndCounters) {
    setUpCold(START_FEN, OPENING);
    pawnStructure(testEngine().position, engineEval().pawnTable);
    pawnStructure(testEngine().position, engineEval().pawnTable);
    EXPECT_EQ(engineEval().pawnTable.pawnMisses, 1u);
    EXPECT_EQ(engineEval().pawnTable.pawnHits, 1u);

    clearPawnTable(engineEval().pawnTable);
    EXPECT_EQ(engineEval().pawnTable.pawnMisses, 0u);
    EXPECT_EQ(engineEval().pawnTable.pawnHits, 0u);
    for (const PawnEntry& entry : engineEval().pawnTable.entries) {
        ASSERT_EQ(entry.keyLow, 0xFFFFFFFFu);
        ASSERT_EQ(entry.keyHigh, 0xFFFFFFFFu);
        for (int j : {0, 9}) {
            ASSERT_EQ(entry.whiteHighest[j], -1);
            ASSERT_EQ(entry.blackHighest[j], -1);
            ASSERT_EQ(entry.whiteLowest[j], 8);
            ASSERT_EQ(entry.blackLowest[j], 8);
        }
    }
}

TEST(PawnTable, ProbeUsesLowKeyBitsAndBothHalves) {
    Position& position = testEngine().position;
    setUpCold(START_FEN, OPENING);
    bool found = true;
    PawnEntry& entry = probePawnTable(position, engineEval().pawnTable, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(&entry, &engineEval().pawnTable.entries[keyLow(position.pawnHashKey) & 16383]);
    pawnStructure(position, engineEval().pawnTable);
    // Same low half, other high half: a miss.
    entry.keyHigh ^= 1;
    probePawnTable(position, engineEval().pawnTable, found);
    EXPECT_FALSE(found);
    resetPawnStatistics(engineEval().pawnTable);
    EXPECT_EQ(engineEval().pawnTable.pawnMisses, 0u);
}

TEST(PawnStructure, StartPositionIsNeutral) {
    for (int phase = OPENING; phase <= ENDGAME; ++phase) {
        setUpCold(START_FEN, GamePhase(phase));
        EXPECT_EQ(pawnStructure(testEngine().position, engineEval().pawnTable), 0);
        const PawnEntry& e = filledEntry();
        EXPECT_EQ(e.structureScore, 0);
        EXPECT_EQ(e.passedScore[WHITE], 0);
        EXPECT_EQ(e.passedScore[BLACK], 0);
        EXPECT_EQ(e.passedFiles[WHITE] | e.passedFiles[BLACK], 0);
        for (int j = 1; j <= 8; ++j) {
            EXPECT_EQ(e.whiteHighest[j], 1);
            EXPECT_EQ(e.whiteLowest[j], 1);
            EXPECT_EQ(e.blackHighest[j], 6);
            EXPECT_EQ(e.blackLowest[j], 6);
        }
        EXPECT_EQ(e.whitePawnsOnColour[0], 4);
        EXPECT_EQ(e.whitePawnsOnColour[1], 4);
        EXPECT_EQ(e.blackPawnsOnColour[0], 4);
        EXPECT_EQ(e.blackPawnsOnColour[1], 4);
    }
}

TEST(PawnStructure, ChainsAndGaps) {
    // 1. e4 d5: no pawn defends another. Gaps of two ranks: f2-e4 and
    // e4-d2 for White, e7-d5 and d5-c7 for Black.
    setUpCold("rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", MIDDLEGAME);
    EXPECT_EQ(filledEntry().structureScore, -10 + 10);

    // 1. d4 d5 2. e3: d4 defended by e3 and e3 by f2, so two chain links
    // (8 each in the middlegame). Gaps: White d4 against c2 (-5); Black
    // e7 against d5 and d5 against c7 (+5 each).
    setUpCold("rnbqkbnr/ppp1pppp/8/3p4/3P4/4P3/PPP2PPP/RNBQKBNR b KQkq - 0 2", MIDDLEGAME);
    EXPECT_EQ(filledEntry().structureScore, 2 * 8 - 5 + 10);
    EXPECT_EQ(pawnStructure(testEngine().position, engineEval().pawnTable),
              -(2 * 8 - 5 + 10)); // Black to move, no passed pawns

    // A black chain: b6 defends a5 and c5, so cB = 2 (opening weight 1);
    // no gaps, nothing doubled or isolated.
    setUpCold("4k3/8/1p6/p1p5/8/8/8/4K3 w - - 0 1", OPENING);
    EXPECT_EQ(filledEntry().structureScore, -2);
}

TEST(PawnStructure, CandidateAgainstPassed) {
    // e5 against d7: each is watched from the neighbouring file.
    setUpCold("4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1", ENDGAME);
    const PawnEntry& watched = filledEntry();
    EXPECT_EQ(watched.passedScore[WHITE], 20);
    EXPECT_EQ(watched.passedScore[BLACK], 20);
    EXPECT_EQ(watched.passedFiles[WHITE] | watched.passedFiles[BLACK], 0);
    EXPECT_EQ(watched.structureScore, -35 + 35); // both isolated

    // With the black pawn on c7 both are passed; neither king is outrun.
    // White e5: 150 + (25 * 4 >> 1); Black c7: 150 + (25 * 1 >> 1).
    setUpCold("4k3/2p5/8/4P3/8/8/8/4K3 w - - 0 1", ENDGAME);
    const PawnEntry& passed = filledEntry();
    EXPECT_EQ(passed.passedScore[WHITE], 200);
    EXPECT_EQ(passed.passedScore[BLACK], 162);
    EXPECT_EQ(passed.passedFiles[WHITE], 1 << column('e'));
    EXPECT_EQ(passed.passedFiles[BLACK], 1 << column('c'));
}

TEST(PawnStructure, DoubledIsolatedPassedOnEdgeFile) {
    // a2 and a3: doubled once, isolated, passed with the rank part halved.
    setUpCold("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", ENDGAME);
    const PawnEntry& e = filledEntry();
    EXPECT_EQ(e.structureScore, -45 - 35);
    EXPECT_EQ(e.passedScore[WHITE], 150 + (25 * 2 >> 1));
    EXPECT_EQ(e.whiteHighest[column('a')], 2);
    EXPECT_EQ(e.whiteLowest[column('a')], 1);

    // Passed pawns on the a- and h-file only: bits 8 and 1.
    setUpCold("4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", ENDGAME);
    EXPECT_EQ(filledEntry().passedFiles[WHITE], (1 << 8) | (1 << 1));
}

TEST(PawnStructure, RuleOfTheSquare) {
    struct Case {
        const char* fen;
        int colour;
        int passedScore;
    };
    const Case cases[] = {
        // a5 against the king on h5, Black to move: 7 - 1 = 6 > 3.
        {"8/8/8/P6k/8/8/8/4K3 b - - 0 1", WHITE, 875},
        // King on c6: file distance 2 - 1 = 1, caught.
        {"8/8/2k5/P7/8/8/8/4K3 b - - 0 1", WHITE, 150 + (25 * 4 >> 1)},
        // A black knight anywhere: never the bonus.
        {"8/8/8/P6k/8/8/8/4K2n b - - 0 1", WHITE, 150 + (25 * 4 >> 1)},
        // White to move on h5 instead: 7 > 3 still.
        {"8/8/8/P6k/8/8/8/4K3 w - - 0 1", WHITE, 875},
        // Pawn a3, Black's king h3 on the same rank (Chebyshev 7), Black to
        // move: 6 > 5; White's own king a7 ahead on the file takes one
        // more step off: 5, caught.
        {"8/8/8/8/8/P6k/8/K7 b - - 0 1", WHITE, 875},
        {"8/K7/8/8/8/P6k/8/8 b - - 0 1", WHITE, 150 + (25 * 2 >> 1)},
        // Black's pawn a4, White's king h4, White to move: 7 - 1 = 6 > 3.
        {"4k3/8/8/8/p6K/8/8/8 w - - 0 1", BLACK, 875},
        // White's king f1 below the pawn: file distance 5 - 1 = 4 > 3; with
        // Black's own king a2 behind it on the file: 3, caught.
        {"7k/8/8/8/p7/8/8/5K2 w - - 0 1", BLACK, 875},
        {"8/8/8/8/p7/8/k7/5K2 w - - 0 1", BLACK, 150 + (25 * 4 >> 1)},
        // White's king on c3: file distance 2 - 1 = 1.
        {"4k3/8/8/8/p7/2K5/8/8 w - - 0 1", BLACK, 150 + (25 * 4 >> 1)},
        // A white rook: no bonus.
        {"4k3/8/8/8/p6K/8/8/R7 w - - 0 1", BLACK, 150 + (25 * 4 >> 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUpCold(c.fen, ENDGAME);
        EXPECT_EQ(filledEntry().passedScore[c.colour], c.passedScore);
    }
}

TEST(PawnStructure, EntryKeepsTheSquareDecisionOfThePositionThatFilledIt) {
    // Filled with Black's king far away: the bonus stays for a position
    // with the same pawns whose king would catch the pawn.
    test::loadFen("8/8/8/P6k/8/8/8/4K3 b - - 0 1", ENDGAME);
    clearPawnTable(engineEval().pawnTable);
    pawnStructure(testEngine().position, engineEval().pawnTable);
    test::loadFen("8/8/2k5/P7/8/8/8/4K3 b - - 0 1", ENDGAME);
    EXPECT_EQ(filledEntry().passedScore[WHITE], 875);
    clearPawnTable(engineEval().pawnTable);
    EXPECT_EQ(filledEntry().passedScore[WHITE], 150 + (25 * 4 >> 1));
}

TEST(PawnStructure, TermScalesPassedPawnsByMaterialAndKingDistance) {
    Position& position = testEngine().position;
    // a5 outruns the king (875); White's king e1 is 4 away: 875 - 32 = 843.
    // f = 1024 - (100 >> 3) = 1012, D = 0: 843 * 1012 >> 10 = 833.
    // Isolated a-pawn: -35. Black to move.
    setUpCold("8/8/8/P6k/8/8/8/4K3 b - - 0 1", ENDGAME);
    EXPECT_EQ(pawnStructure(position, engineEval().pawnTable), 35 - 833);
    // In the middlegame set the king distance does not count and the
    // weights differ: 875 * 1012 >> 10 = 864, isolated -15.
    setUpCold("8/8/8/P6k/8/8/8/4K3 b - - 0 1", MIDDLEGAME);
    EXPECT_EQ(pawnStructure(position, engineEval().pawnTable), 15 - 864);

    // A negative passed score is shifted with sign (rounds down): candidate
    // e5 (20) with White's king 4 away: -12; f = 1024 - 37 = 987;
    // -12 * 987 >> 10 = -12 (not -11). Black's d7 is isolated (+35) and
    // d3 leaves a gap to e5 (-5).
    setUpCold("k7/3p4/8/4P3/8/3P4/8/K7 w - - 0 1", ENDGAME);
    EXPECT_EQ(pawnStructure(position, engineEval().pawnTable), 35 - 5 - 12);

    // A white knight scales White's passed pawn up: D = 325,
    // f = 1024 - (425 >> 3) = 971. Black has no piece, so the pawn still
    // outruns the king.
    setUpCold("8/8/8/P6k/8/8/8/4K1N1 b - - 0 1", ENDGAME);
    EXPECT_EQ(pawnStructure(position, engineEval().pawnTable), 35 - ((843 * (325 + 971)) >> 10));
}

} // namespace
} // namespace vardel
