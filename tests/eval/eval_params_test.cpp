// The parameter sets: default weights, the piece-square values given as
// figures, and the colour symmetry of every set.
#include "board/position.h"
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

using test::initTablesOnce;
using test::loadFen;
using test::testEngine;

// Square from file letter and rank digit, e.g. sq('e', 4).
constexpr Square sq(char file, int rank) {
    // Counts from h1 at 0 to a8 at 63, with files running from h to a inside a rank: e4 is 8 * 3 +
    // 7 - 4 = 27. No range check is made, so callers must pass a file from a to h and a rank from
    // 1 to 8.
    return 8 * (rank - 1) + 7 - (file - 'a');
}

TEST(EvalParams, DefaultWeights) {
    initTablesOnce();
    struct Row {
        const char* name;
        // A pointer to member lets one loop read a different weight for each row, and the name is
        // there only for the failure message. The columns of values are indexed by phase, so
        // reordering the phases would mean reordering every row.
        int EvalParams::*field;
        int values[PHASE_COUNT];
    };
    const Row rows[] = {
        {"bishopPair", &EvalParams::bishopPair, {40, 30, 30, 40}},
        {"doubledPawn", &EvalParams::doubledPawn, {15, 20, 35, 45}},
        {"rookPair", &EvalParams::rookPair, {-5, -10, -10, 0}},
        {"isolatedPawn", &EvalParams::isolatedPawn, {15, 15, 20, 35}},
        {"kingShelterWeight", &EvalParams::kingShelterWeight, {70, 60, 40, 20}},
        {"passedPawnBase", &EvalParams::passedPawnBase, {50, 80, 100, 150}},
        {"pawnChain", &EvalParams::pawnChain, {1, 8, 1, 5}},
        {"passedPawnRank", &EvalParams::passedPawnRank, {0, 0, 20, 25}},
        {"candidatePawn", &EvalParams::candidatePawn, {5, 10, 15, 20}},
        {"rookOnKingFile", &EvalParams::rookOnKingFile, {10, 10, 10, 10}},
        {"rookOpenFile", &EvalParams::rookOpenFile, {30, 30, 15, 0}},
        {"rookHalfOpenFile", &EvalParams::rookHalfOpenFile, {20, 20, 10, 0}},
    };
    for (const Row& row : rows)
        for (int phase = 0; phase < PHASE_COUNT; ++phase)
            EXPECT_EQ(evalParamSets[phase].*row.field, row.values[phase])
                << row.name << " phase " << phase;
}

// Black's value on the mirrored square is minus White's, in every set.
TEST(EvalParams, EverySetIsColourSymmetric) {
    initTablesOnce();
    // The two colours of a piece have neighbouring codes, hence the step of 2. Flipping the bits
    // of 56 mirrors the rank and keeps the file: e2 is 11, and 11 ^ 56 = 51 is e7. The first
    // mismatch ends the test, since one wrong table would otherwise flood the output.
    for (int phase = 0; phase < PHASE_COUNT; ++phase)
        for (int type = PAWN; type <= ROOK; type += 2)
            for (Square s = 0; s < 64; ++s)
                ASSERT_EQ(evalParamSets[phase].pieceSquare[type + BLACK][s ^ 56],
                          -evalParamSets[phase].pieceSquare[type + WHITE][s])
                    << "phase " << phase << " type " << type << " square " << s;
}

TEST(EvalParams, StartPositionSumsPerPhase) {
    initTablesOnce();
    // White's totals over its 16 pieces, one for each phase. Black's must be the exact negative,
    // as the start position is its own mirror image.
    const int whiteSums[PHASE_COUNT] = {-160, -110, -35, -185};
    for (int phase = 0; phase < PHASE_COUNT; ++phase) {
        SCOPED_TRACE(phase);
        // The phase is given outright, because the start position would otherwise not be scored
        // with the later sets.
        loadFen(START_FEN, static_cast<GamePhase>(phase));
        int side[2] = {0, 0};
        // Adds the table values afresh from the bitboards, without relying on the sum the position
        // keeps. Clearing the lowest bit each time visits every piece once, and an empty bitboard
        // adds nothing.
        for (int code = 0; code < PIECE_CODES; ++code)
            for (Bitboard rest = testEngine().position.pieces[code]; rest; rest &= rest - 1)
                side[pieceColour(code)] +=
                    evalParamSets[phase].pieceSquare[code][lowestSquare(rest)];
        EXPECT_EQ(side[WHITE], whiteSums[phase]);
        EXPECT_EQ(side[BLACK], -whiteSums[phase]);
        EXPECT_EQ(testEngine().position.pieceSquareSum, 0);
    }
}

TEST(EvalParams, SingleValues) {
    initTablesOnce();
    struct Case {
        GamePhase phase;
        int code;
        Square square;
        int value;
    };
    // Values are signed from White's side, so a bad square for Black is positive: the black pawn
    // on d7 has 40 where the white one on d2 has -40. Picking single squares also catches tables
    // that are swapped or turned round, which the symmetry test would let through.
    const Case cases[] = {
        {OPENING, WHITE_PAWN, sq('d', 2), -40},
        {OPENING, WHITE_PAWN, sq('e', 2), -40},
        {OPENING, BLACK_PAWN, sq('d', 7), 40},
        {OPENING, BLACK_PAWN, sq('e', 7), 40},
        {OPENING, WHITE_PAWN, sq('d', 4), 8},
        {OPENING, WHITE_PAWN, sq('e', 4), 8},
        {OPENING, WHITE_PAWN, sq('a', 2), 6},
        {OPENING, WHITE_KING, sq('g', 1), 40},
        {OPENING, WHITE_KING, sq('e', 1), 0},
        {OPENING, WHITE_KING, sq('f', 1), -20},
        {OPENING, WHITE_KING, sq('d', 1), -20},
        {OPENING, BLACK_KING, sq('g', 8), -40},
        {OPENING, WHITE_ROOK, sq('c', 1), 10},
        {OPENING, WHITE_ROOK, sq('e', 1), 10},
        {OPENING, WHITE_ROOK, sq('a', 1), -10},
        {OPENING, WHITE_ROOK, sq('h', 1), -10},
        {OPENING, WHITE_ROOK, sq('d', 7), -40},
        {OPENING, WHITE_KNIGHT, sq('b', 1), -40},
        {OPENING, WHITE_BISHOP, sq('c', 4), 7},
        {MIDDLEGAME, WHITE_KNIGHT, sq('g', 1), -30},
        {MIDDLEGAME, WHITE_QUEEN, sq('h', 4), 10},
        {EARLY_ENDGAME, WHITE_QUEEN, sq('d', 4), 60},
        {EARLY_ENDGAME, WHITE_QUEEN, sq('e', 5), 60},
        {EARLY_ENDGAME, WHITE_QUEEN, sq('a', 1), 0},
        {EARLY_ENDGAME, WHITE_QUEEN, sq('h', 8), 0},
        {EARLY_ENDGAME, BLACK_QUEEN, sq('e', 4), -60},
        {EARLY_ENDGAME, WHITE_BISHOP, sq('a', 2), -20},
        {ENDGAME, WHITE_PAWN, sq('d', 7), 50},
        {ENDGAME, BLACK_PAWN, sq('d', 2), -50},
        {ENDGAME, WHITE_ROOK, sq('a', 8), 5},
        {ENDGAME, WHITE_KING, sq('e', 4), 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evalParamSets[c.phase].pieceSquare[c.code][c.square], c.value)
            << "phase " << c.phase << " code " << c.code << " square " << c.square;
}

TEST(EvalParams, PawnToE4RaisesTheSumBy48) {
    loadFen(START_FEN);
    const int before = testEngine().position.pieceSquareSum;
    loadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // Only the pawn differs between the two boards, so the change is its own: from -40 on e2 to 8
    // on e4 gives 48.
    EXPECT_EQ(testEngine().position.pieceSquareSum - before, 48);
}

// The builder reads rank 8 first and the a-file first, and mirrors for Black.
TEST(EvalParams, BuilderOrientation) {
    // Every entry is different, so each expected figure points to exactly one place in the input
    // and any wrong flip of ranks or files shows.
    int ramp[64];
    for (int i = 0; i < 64; ++i)
        ramp[i] = i; // row index * 8 + column
    int zero[64] = {};
    EvalParams set{};
    // Fills a local set, leaving the shared ones untouched. The ramp goes in as the first table,
    // the pawns', and the rest are zero, so the knight's 0 on c2 shows that the ramp stays with
    // the pawns.
    buildPieceSquare(set, ramp, zero, zero, zero, zero, zero);
    EXPECT_EQ(set.pieceSquare[WHITE_PAWN][sq('a', 8)], 0);
    EXPECT_EQ(set.pieceSquare[WHITE_PAWN][sq('h', 8)], 7);
    EXPECT_EQ(set.pieceSquare[WHITE_PAWN][sq('a', 1)], 56);
    // The square c2 lies in row 6 and column 2 of the input, so it reads 6 * 8 + 2 = 50. Black's
    // c7 mirrors to the same entry with the sign turned, and h8 mirrors to h1, the last entry, for
    // -63.
    EXPECT_EQ(set.pieceSquare[WHITE_PAWN][sq('c', 2)], 50);
    EXPECT_EQ(set.pieceSquare[BLACK_PAWN][sq('a', 1)], 0);
    EXPECT_EQ(set.pieceSquare[BLACK_PAWN][sq('c', 7)], -50);
    EXPECT_EQ(set.pieceSquare[BLACK_PAWN][sq('h', 8)], -63);
    EXPECT_EQ(set.pieceSquare[WHITE_KNIGHT][sq('c', 2)], 0);
}

} // namespace
} // namespace vardel
