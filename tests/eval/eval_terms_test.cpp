// Evaluation terms for pieces and kings.
#include "engine/engine.h"
#include "eval/eval_terms.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <iterator>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

// The terms read the pawn entry that the pawn term fills first.
void setUp(const char* fen, GamePhase phase) {
    test::loadFen(fen, phase);
    clearPawnTable(engineEval().pawnTable);
    pawnStructure(testEngine().position, engineEval().pawnTable);
}

struct TermCase {
    const char* fen;
    GamePhase phase;
    int expected;
};

void expectTerm(int (*term)(const Position&, PawnHashTable&), const TermCase* begin,
                const TermCase* end) {
    for (const TermCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->fen);
        SCOPED_TRACE(c->phase);
        setUp(c->fen, c->phase);
        EXPECT_EQ(term(testEngine().position, engineEval().pawnTable), c->expected);
    }
}

TEST(KingProtection, ShelterPatterns) {
    // Opening shelter weight 70: value = table[pattern] * 70 >> 7; Black's
    // king stands bare on a8 (pattern 0, value 0) unless it is the subject.
    const TermCase cases[] = {
        // f2 g2 h2 in front of g1: pattern 7 -> 60.
        {"k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", OPENING, 60 * 70 >> 7},
        // g-pawn on g3: bits 0, 2, 4 = 21 -> 60.
        {"k7/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", OPENING, 60 * 70 >> 7},
        // f2, h3, g3: bits 2, 3, 4 = 28 -> 40.
        {"k7/8/8/8/8/6PP/5P2/6K1 w - - 0 1", OPENING, 40 * 70 >> 7},
        // No pawns: 0.
        {"k7/8/8/8/8/8/8/6K1 w - - 0 1", OPENING, 0},
        // King h1: the a2 pawn is not "k + 15" of an h-file king; h2 and g2
        // give bits 1, 2 = 6 -> 50.
        {"k7/8/8/8/8/8/P5PP/7K w - - 0 1", OPENING, 50 * 70 >> 7},
        // A king on its last rank sees nothing: White's on a8, Black's on h1.
        {"K7/8/8/8/8/8/p7/7k w - - 0 1", OPENING, 0},
        // Black's f7 g7 h7 before g8: -60 * 70 >> 7 = -33 for White to move
        // (rounded down), +33 for Black to move. This is the mirror of the
        // first case, which gives White 32: the shift before the sign
        // makes the term one apart between a position and its mirror.
        {"6k1/5ppp/8/8/8/8/8/K7 w - - 0 1", OPENING, -33},
        {"6k1/5ppp/8/8/8/8/8/K7 b - - 0 1", OPENING, 33},
        // Weight per phase: 60 * 20 >> 7 = 9 in the endgame.
        {"k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", ENDGAME, 60 * 20 >> 7},
    };
    expectTerm(kingProtection, std::begin(cases), std::end(cases));
}

TEST(KingProtection, RookBesideTheKing) {
    const TermCase cases[] = {
        // King g1, rook f1, pawn f3 (pattern 32, worth 0): +10.
        {"k7/8/8/8/8/5P2/8/5RK1 w - - 0 1", OPENING, 10},
        {"k7/8/8/8/8/5P2/8/5RK1 b - - 0 1", OPENING, -10},
        // Rook e1 instead, or no pawn on the f-file: nothing.
        {"k7/8/8/8/8/5P2/8/4R1K1 w - - 0 1", OPENING, 0},
        {"k7/8/8/8/8/8/8/5RK1 w - - 0 1", OPENING, 0},
        // King c1 (toward the a-file): the neighbour toward the centre is d.
        {"k7/8/8/8/3P4/8/8/2KR4 w - - 0 1", OPENING, 10},
        {"k7/8/8/8/1P6/8/8/1RK5 w - - 0 1", OPENING, 0},
        // Black: king b8, rook c8, pawn c5.
        {"1kr5/8/8/2p5/8/8/8/7K w - - 0 1", OPENING, -10},
    };
    expectTerm(kingProtection, std::begin(cases), std::end(cases));
}

TEST(BishopTerm, PairAndPawnsOnTheBishopsColour) {
    const TermCase cases[] = {
        // White bishops c1 (dark) and f1 (light), white pawns a3 b2 c3 on
        // dark squares, black pawns d6 (dark) and h7 (light):
        // pair 40, c1: 1 - 2 * 3 = -5, f1: 1 - 0 = 1; 36 * 3.
        {"4k3/7p/3p4/8/8/P1P5/1P6/2B1KB2 w - - 0 1", OPENING, 108},
        {"4k3/7p/3p4/8/8/P1P5/1P6/2B1KB2 b - - 0 1", OPENING, -108},
        // Plus a black bishop on d7 (light): 2 * 1 - 0 = 2.
        {"4k3/3b3p/3p4/8/8/P1P5/1P6/2B1KB2 w - - 0 1", OPENING, 114},
        // Pair weight by phase (middlegame 30), no pawns.
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", MIDDLEGAME, 90},
        // Three white bishops: no pair, and the middle one is not listed.
        {"4k3/8/8/8/8/8/8/2BBKB2 w - - 0 1", MIDDLEGAME, 0},
    };
    expectTerm(bishopTerm, std::begin(cases), std::end(cases));
}

TEST(RookTerm, FilesKingFileSeventhRankPair) {
    const TermCase cases[] = {
        // Rook e1, no white e-pawn above it, black pawn e6: half-open.
        {"6k1/8/4p3/8/8/8/8/4R1K1 w - - 0 1", MIDDLEGAME, 20},
        // No pawn on the e-file: open; in the endgame neither.
        {"6k1/8/8/8/8/8/8/4R1K1 w - - 0 1", MIDDLEGAME, 30},
        {"6k1/8/8/8/8/8/8/4R1K1 w - - 0 1", ENDGAME, 0},
        // A white pawn behind the rook does not close the file.
        {"6k1/8/8/8/4R3/4P3/8/6K1 w - - 0 1", MIDDLEGAME, 30},
        // ...but one in front does.
        {"6k1/8/8/8/4P3/8/8/4R1K1 w - - 0 1", MIDDLEGAME, 0},
        // Rook on the enemy king's file.
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", ENDGAME, 10},
        // Seventh rank with the king on the eighth, every phase.
        {"6k1/R7/8/8/8/8/8/6K1 w - - 0 1", ENDGAME, 10},
        {"6k1/R7/8/8/8/8/8/6K1 w - - 0 1", MIDDLEGAME, 40},
        {"8/R5k1/8/8/8/8/8/6K1 w - - 0 1", ENDGAME, 0},
        // Two rooks: pair (middlegame -10) plus two open files.
        {"6k1/8/8/8/8/8/8/R1R3K1 w - - 0 1", MIDDLEGAME, -10 + 60},
        // Three rooks a1 b1 c1: slots hold c1 and a1 only (b1 would be on
        // the king's file), no pair.
        {"1k6/8/8/8/8/8/8/RRR3K1 w - - 0 1", MIDDLEGAME, 60},
        // Black: rook e8 with a white pawn e3 ahead of it, White's king on
        // the e-file, Black's rook on the second rank with White's king on
        // the first.
        {"4r1k1/8/8/8/8/4P3/8/4K3 w - - 0 1", MIDDLEGAME, -20 - 10},
        {"6k1/8/8/8/8/8/r7/6K1 b - - 0 1", ENDGAME, 10},
    };
    expectTerm(rookTerm, std::begin(cases), std::end(cases));
}

TEST(KingEdgeTerm, FollowsTheSideToMovesLastScore) {
    struct Case {
        int lastWhite;
        int lastBlack;
        int sideToMove;
        int expected;
    };
    // White king a1 (corner, 40), Black king b7 (10).
    const Case cases[] = {
        {300, -300, WHITE, 10},  {201, -201, WHITE, 10}, {200, -200, WHITE, 0},
        {-201, 201, WHITE, -40}, {0, 0, WHITE, 0},       {-300, 300, BLACK, 40},
        {300, -300, BLACK, -10}, {-150, 150, BLACK, 0},
    };
    for (const Case& c : cases) {
        setUp(c.sideToMove == WHITE ? "8/1k6/8/8/8/8/8/K7 w - - 0 1"
                                    : "8/1k6/8/8/8/8/8/K7 b - - 0 1",
              ENDGAME);
        engineEval().lastScore[WHITE] = c.lastWhite;
        engineEval().lastScore[BLACK] = c.lastBlack;
        EXPECT_EQ(kingEdgeTerm(testEngine().position, engineEval().lastScore), c.expected)
            << c.lastWhite << " " << c.sideToMove;
    }
    engineEval().lastScore[WHITE] = engineEval().lastScore[BLACK] = 0;
}

TEST(KingEdgeTerm, TableIsSymmetricAndLargestInCorners) {
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(kingEdgeTable[s], kingEdgeTable[s ^ 7]);
        EXPECT_EQ(kingEdgeTable[s], kingEdgeTable[s ^ 56]);
    }
    EXPECT_EQ(kingEdgeTable[0], 40);
    EXPECT_EQ(kingEdgeTable[27], 0); // e4
    EXPECT_EQ(kingEdgeTable[13], 5); // c2
    EXPECT_EQ(kingEdgeTable[25], 3); // g4
}

TEST(PieceKingDistance, PiecesAndPawnsAroundTheKing) {
    const TermCase cases[] = {
        // Knight d6, Black's king e8 at distance 3: 11 * 725 = 7975 >> 8.
        {"4k3/8/3N4/8/8/8/8/4K3 w - - 0 1", OPENING, 31},
        // Black to move: negated before the shift, so it rounds down.
        {"4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", OPENING, -32},
        // Plus a white pawn f6 on a file next to the king:
        // (5 - 7 + 14) * 512 = 6144; 14119 >> 8 = 55. A pawn on the h-file
        // is too far away to count.
        {"4k3/8/3N1P2/8/8/8/7P/4K3 w - - 0 1", OPENING, 55},
        // Black rook a8 against White's king h1 (distance 14): nothing; a
        // black pawn g3 on a file next to h1 does count:
        // (2 - 14 - 0) * 512 = -6144 -> -24.
        {"r3k3/8/8/8/8/6p1/8/7K w - - 0 1", OPENING, -24},
        // King on the a-file: the sentinel column beyond it counts as empty;
        // b6 pawn: (5 - 7 + 14) * 512 = 6144. Queen b1 at distance 8:
        // 6 * 1375 = 8250; (8250 + 6144) >> 8 = 56.
        {"k7/8/1P6/8/8/8/8/1Q5K w - - 0 1", OPENING, 56},
    };
    expectTerm(pieceKingDistance, std::begin(cases), std::end(cases));
}

TEST(KingKingDistance, ByDistanceNotBySide) {
    const TermCase cases[] = {
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", ENDGAME, 0},
        {"8/8/8/8/8/8/4k3/4K3 w - - 0 1", ENDGAME, 39},
        {"8/8/8/8/8/8/5k2/4K3 b - - 0 1", ENDGAME, 36},
    };
    expectTerm([](const Position& pos, PawnHashTable&) { return kingKingDistance(pos); },
               std::begin(cases), std::end(cases));
}

} // namespace
} // namespace vardel
