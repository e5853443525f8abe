// Evaluation driver: phases, draws, staged evaluation, cache, symmetry.
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "eval/eval_terms.h"
#include "eval/evaluation.h"
#include "eval/pawn_structure.h"
#include "support/test_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::engineEval;
using test::testEngine;

constexpr int WIDE = 30200;

// A position as a set-up leaves it for the evaluation: cold pawn table,
// trade-down reference taken, given phase and remembered scores.
void setUp(const std::string& fen, GamePhase phase, int lastWhite = 0, int lastBlack = 0) {
    test::loadFen(fen, phase);
    clearPawnTable(engineEval().pawnTable);
    setTradeReference(testEngine().position, engineEval());
    engineEval().lastScore[WHITE] = lastWhite;
    engineEval().lastScore[BLACK] = lastBlack;
}

class EvaluationTest : public ::testing::Test {
  protected:
    void TearDown() override { engineEval().lastScore[WHITE] = engineEval().lastScore[BLACK] = 0; }
};

// The colour-mirrored FEN: ranks reversed, colours swapped, the other side
// to move, castling rights and the en-passant square mirrored.
std::string mirrorFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castling, ep, rest;
    in >> board >> side >> castling >> ep;
    std::getline(in, rest);
    std::vector<std::string> rows;
    std::string row;
    for (char c : board) {
        if (c == '/') {
            rows.push_back(row);
            row.clear();
        } else {
            row += std::isalpha(static_cast<unsigned char>(c))
                       ? static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                               ? std::tolower(c)
                                               : std::toupper(c))
                       : c;
        }
    }
    rows.push_back(row);
    std::string out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        out += (out.empty() ? "" : "/") + *it;
    out += side == "w" ? " b " : " w ";
    std::string mirroredCastling;
    for (char c : castling)
        mirroredCastling += c == '-' ? c
                                     : static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                                             ? std::tolower(c)
                                                             : std::toupper(c));
    out += mirroredCastling.empty() ? "-" : mirroredCastling;
    if (ep.size() == 2) ep[1] = static_cast<char>('1' + '8' - ep[1]);
    out += " " + (ep.empty() ? std::string("-") : ep) + rest;
    return out;
}

TEST(MirrorFen, FlipsBoardColoursSideAndSquares) {
    EXPECT_EQ(mirrorFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQq e6 0 2"),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b kqQ e3 0 2");
    EXPECT_EQ(mirrorFen("8/8/8/P6k/8/8/8/4K3 b - - 0 1"), "4k3/8/8/8/p6K/8/8/8 w - - 0 1");
}

TEST_F(EvaluationTest, InsufficientMaterialInTheEndgamePhase) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        bool drawn;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true},       // bare kings
        {"8/8/8/4k3/8/8/8/4KB2 w - - 0 1", true},      // one bishop: 325
        {"8/8/8/4k3/8/8/8/4KN2 b - - 0 1", true},      // one knight
        {"8/8/8/4k3/8/8/8/3NKB2 w - - 0 1", false},    // bishop and knight
        {"8/8/4b3/4k3/8/8/8/2B1KB2 w - - 0 1", true},  // two bishops against one
        {"8/8/4b3/4k3/8/8/8/4KB2 b - - 0 1", true},    // bishop against bishop
        {"8/8/4b3/4k3/8/8/8/2BBKB2 w - - 0 1", false}, // three against one
        {"8/8/8/4k3/8/8/8/2B1KB2 w - - 0 1", false},   // two bishops against none
        {"8/8/4n3/4k3/8/8/8/4KN2 w - - 0 1", true},    // knight against knight
        {"8/8/4n3/4k3/8/8/8/3NKN2 w - - 0 1", true},   // two knights against one
        {"8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", false},    // two knights against none
        {"8/8/4n3/4k3/8/8/8/2B1K3 w - - 0 1", false},  // bishop against knight
        {"8/8/8/4k3/8/8/8/4KR2 w - - 0 1", false},     // rook
        {"8/8/4b3/4k3/8/8/8/3QK3 w - - 0 1", false},   // queen against bishop
        {"8/8/8/4k3/8/8/P7/4K3 w - - 0 1", false},     // a pawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen, ENDGAME);
        if (c.drawn)
            EXPECT_EQ(evaluateFull(position, engineEval(), -WIDE, WIDE), 0);
        else
            EXPECT_NE(evaluateFull(position, engineEval(), -WIDE, WIDE), 0);
    }
    // The rule asks the phase chosen at the root, not the piece count.
    setUp("8/8/8/4k3/8/8/8/4KB2 w - - 0 1", EARLY_ENDGAME);
    EXPECT_GT(evaluateFull(position, engineEval(), -WIDE, WIDE), 300);
}

TEST_F(EvaluationTest, PhaseByPieceCountAndMoveNumber) {
    struct Case {
        const char* fen;
        GamePhase phase;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", OPENING},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 13", MIDDLEGAME},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/RNB1K3 w - - 0 12", OPENING},     // 21 pieces
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/RNB1K3 w - - 0 13", MIDDLEGAME},  // 21 pieces
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/RN2K3 w - - 0 1", EARLY_ENDGAME}, // 20 pieces
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/RN2K3 w - - 0 60", EARLY_ENDGAME},
        {"4k3/pppp4/8/8/8/8/PPPP4/3NK3 w - - 0 1", EARLY_ENDGAME}, // 11 pieces
        {"4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", ENDGAME},        // 10 pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        test::loadFen(c.fen);
        EXPECT_EQ(selectPhase(testEngine().position), c.phase);
    }
}

TEST_F(EvaluationTest, UpdatePhaseRefreshesOnlyOnAChange) {
    Position& position = testEngine().position;
    // 20 pieces loaded as if in the opening.
    setUp("4k3/pppppppp/8/8/8/8/PPPPPPPP/RN2K3 w - - 0 30", OPENING);
    pawnStructure(position, engineEval().pawnTable);
    evaluate(position, engineEval(), -WIDE, WIDE);
    const int openingSum = position.pieceSquareSum;

    updatePhase(position, engineEval().pawnTable);
    EXPECT_EQ(position.gamePhase, EARLY_ENDGAME);
    EXPECT_EQ(position.evalParams, &evalParamSets[EARLY_ENDGAME]);
    EXPECT_TRUE(position.isConsistent());
    EXPECT_EQ(position.cachedEvalValid, 0);
    const int earlyEndgameSum = position.pieceSquareSum;
    position.computePieceSquareSum();
    EXPECT_EQ(position.pieceSquareSum, earlyEndgameSum);
    EXPECT_NE(earlyEndgameSum, openingSum);
    bool found = true;
    probePawnTable(position, engineEval().pawnTable, found);
    EXPECT_FALSE(found) << "the pawn table keeps scores of the old weights";
    EXPECT_EQ(engineEval().pawnTable.pawnHits, 0u);

    // Unchanged phase: table and cache stay.
    pawnStructure(position, engineEval().pawnTable);
    evaluate(position, engineEval(), -WIDE, WIDE);
    updatePhase(position, engineEval().pawnTable);
    EXPECT_EQ(position.cachedEvalValid, 1);
    probePawnTable(position, engineEval().pawnTable, found);
    EXPECT_TRUE(found);
}

TEST_F(EvaluationTest, TradeDownFavoursTheSideAheadAtTheSetUp) {
    struct Case {
        const char* reference; // the set-up position
        const char* fen;       // the position evaluated later
        int whiteGain;         // trade-down term for White to move
    };
    const Case cases[] = {
        // White a rook (500) ahead: factor 100; four pawns off: 400 -> 100.
        {"rn2k3/pppppppp/8/8/8/8/PPPPPPPP/RN2K2R w - - 0 20",
         "rn2k3/pppppp2/8/8/8/8/PPPPPP2/RN2K2R w - - 0 20", 100},
        // White a knight for a pawn ahead (225): factor 45, one pawn each
        // off: 90.
        {"rn2k3/pppppppp/8/8/8/8/PPPPPPP1/RN2K1N1 w - - 0 20",
         "rn2k3/ppppppp1/8/8/8/8/PPPPPP2/RN2K1N1 w - - 0 20", 90},
        // Black ahead by the same: White loses as much.
        {"rn2k1n1/ppppppp1/8/8/8/8/PPPPPPPP/RN2K3 w - - 0 20",
         "rn2k1n1/pppppp2/8/8/8/8/PPPPPPP1/RN2K3 w - - 0 20", -90},
        // More pieces than at the set-up: nothing.
        {"rn2k3/pppppp2/8/8/8/8/PPPPPP2/RN2K2R w - - 0 20",
         "rn2k3/pppppppp/8/8/8/8/PPPPPPPP/RN2K2R w - - 0 20", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        for (int side = WHITE; side <= BLACK; ++side) {
            std::string fen = c.fen;
            fen[fen.find(' ') + 1] = side == WHITE ? 'w' : 'b';
            setUp(c.reference, MIDDLEGAME);
            test::loadFen(fen, MIDDLEGAME);
            const int withReference =
                evaluateFull(testEngine().position, engineEval(), -WIDE, WIDE);
            setTradeReference(testEngine().position,
                              engineEval()); // same balance, no pieces traded since
            const int withoutTrades =
                evaluateFull(testEngine().position, engineEval(), -WIDE, WIDE);
            EXPECT_EQ(withReference - withoutTrades, side == WHITE ? c.whiteGain : -c.whiteGain);
        }
    }
}

TEST_F(EvaluationTest, TradeReferenceFactorIsClamped) {
    setUp("4k3/8/8/8/8/8/8/2RQK3 w - - 0 1", ENDGAME); // 1475 ahead
    EXPECT_EQ(engineEval().tradeFactor[WHITE], 100);
    EXPECT_EQ(engineEval().tradeFactor[BLACK], -100);
    EXPECT_EQ(engineEval().tradeReferenceCount, 4);
    setUp("4k3/8/8/8/8/8/8/3NK3 w - - 0 1", ENDGAME); // 325 ahead
    EXPECT_EQ(engineEval().tradeFactor[WHITE], 65);
    setUp("3nk3/8/8/8/8/8/8/4K3 w - - 0 1", ENDGAME);
    EXPECT_EQ(engineEval().tradeFactor[WHITE], -65);
    EXPECT_EQ(engineEval().tradeFactor[BLACK], 65);
}

TEST_F(EvaluationTest, OddPieceSquareSumRoundsDown) {
    Position& position = testEngine().position;
    // A black bishop on c5 is worth -7 in the opening set. A lazy exit
    // right after the piece squares shows material plus the halved sum.
    setUp("4k3/8/8/2b5/8/8/8/4K3 w - - 0 1", OPENING);
    ASSERT_EQ(position.pieceSquareSum, -7);
    EXPECT_EQ(evaluateFull(position, engineEval(), 100000, 100000), -325 - 4);
    setUp("4k3/8/8/2b5/8/8/8/4K3 b - - 0 1", OPENING);
    EXPECT_EQ(evaluateFull(position, engineEval(), 100000, 100000), 325 + 3);
}

TEST_F(EvaluationTest, LazyExitMarginsAreStrict) {
    Position& position = testEngine().position;
    setUp("4k3/8/8/2b5/8/8/P7/4K3 w - - 0 1", OPENING);
    const int early = materialBalance(position) + (position.pieceSquareSum >> 1);
    const int pawns = pawnStructure(position, engineEval().pawnTable);
    ASSERT_NE(pawns, 0);
    // Beyond the first margin on either side: the early score. Exactly on
    // it: on to the pawn term, then out at the next margin.
    EXPECT_EQ(evaluateFull(position, engineEval(), early + 901, early + 901), early);
    EXPECT_EQ(evaluateFull(position, engineEval(), early + 900, early + 900), early + pawns);
    EXPECT_EQ(evaluateFull(position, engineEval(), early - 901, early - 901), early);
    EXPECT_EQ(evaluateFull(position, engineEval(), early - 900, early - 900), early + pawns);
}

TEST_F(EvaluationTest, CacheReturnsTheFirstWindowsValue) {
    setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", MIDDLEGAME);
    const int early =
        materialBalance(testEngine().position) + (testEngine().position.pieceSquareSum >> 1);
    const int full = evaluateFull(testEngine().position, engineEval(), -WIDE, WIDE);
    ASSERT_NE(full, early);
    EXPECT_EQ(evaluate(testEngine().position, engineEval(), early + 1000, early + 1000), early);
    EXPECT_EQ(evaluate(testEngine().position, engineEval(), -WIDE, WIDE), early)
        << "cached until the position changes";
    testEngine().position.recomputeDerived();
    EXPECT_EQ(evaluate(testEngine().position, engineEval(), -WIDE, WIDE), full);
    EXPECT_EQ(evaluate(testEngine().position, engineEval(), early + 1000, early + 1000), full);
}

TEST_F(EvaluationTest, KingAndPawnEndingByHand) {
    // Black to move; a5 outruns Black's king.
    // material -100, piece squares (10 + 15 - 15) = 10 -> -5, pawns -798.
    const char* fen = "8/8/8/P6k/8/8/8/4K3 b - - 0 1";
    struct Case {
        int lastBlack;
        int expected;
    };
    const Case cases[] = {
        {0, -903},
        {100, -903},
        // Black losing: keeps its king central (-10 for h5) and flees
        // (king distance 7: -21; no pieces or pawns near the kings).
        {-300, -903 - 10 - 21},
        {-101, -903 - 21},
        // Black winning: White's king on e1 is worth 10 at the edge, and the
        // king distance counts for Black.
        {300, -903 + 10 + 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastBlack);
        setUp(fen, ENDGAME, -c.lastBlack, c.lastBlack);
        EXPECT_EQ(evaluateFull(testEngine().position, engineEval(), -WIDE, WIDE), c.expected);
    }
}

TEST_F(EvaluationTest, LastScoreSteersOnlyTheEndgameTerms) {
    Position& position = testEngine().position;
    const char* fen = "6k1/5ppp/3n4/8/8/2N5/5PPP/6K1 w - - 0 30";
    for (GamePhase phase : {OPENING, MIDDLEGAME}) {
        setUp(fen, phase, 0, 0);
        const int neutral = evaluateFull(position, engineEval(), -WIDE, WIDE);
        setUp(fen, phase, 500, -500);
        EXPECT_EQ(evaluateFull(position, engineEval(), -WIDE, WIDE), neutral);
    }
    setUp(fen, EARLY_ENDGAME, 0, 0);
    const int neutral = evaluateFull(position, engineEval(), -WIDE, WIDE);
    setUp(fen, EARLY_ENDGAME, 500, -500);
    EXPECT_EQ(evaluateFull(position, engineEval(), -WIDE, WIDE),
              neutral + kingEdgeTable[position.kingSquare(BLACK)]);
    // In the endgame phase the distances count only when the game's score
    // says who is pressing.
    setUp(fen, ENDGAME, 0, 0);
    const int withoutDistances = evaluateFull(position, engineEval(), -WIDE, WIDE);
    setUp(fen, ENDGAME, 150, -150);
    EXPECT_EQ(evaluateFull(position, engineEval(), -WIDE, WIDE),
              withoutDistances + pieceKingDistance(position, engineEval().pawnTable) +
                  kingKingDistance(position));
    setUp(fen, ENDGAME, -150, 150);
    EXPECT_EQ(evaluateFull(position, engineEval(), -WIDE, WIDE),
              withoutDistances - pieceKingDistance(position, engineEval().pawnTable) -
                  kingKingDistance(position));
}

// --- Colour symmetry -------------------------------------------------------

// The evaluation of a position and of its mirror agree, with one deliberate
// exception: king protection shifts the shelter difference before it takes
// the side to move's sign, so it may round one apart. Returns the remaining
// difference after taking that into account.
int mirroredDifference(const std::string& fen, GamePhase phase, int lastWhite, int lastBlack) {
    Position& position = testEngine().position;
    setUp(fen, phase, lastWhite, lastBlack);
    const int original = evaluateFull(position, engineEval(), -WIDE, WIDE);
    const int originalShelter = kingProtection(position, engineEval().pawnTable);
    setUp(mirrorFen(fen), phase, lastBlack, lastWhite);
    const int mirrored = evaluateFull(position, engineEval(), -WIDE, WIDE);
    const int mirroredShelter = kingProtection(position, engineEval().pawnTable);
    EXPECT_LE(std::abs(originalShelter - mirroredShelter), 1) << fen;
    if (original == 0 && mirrored == 0) return 0; // drawn by material on both sides
    return (original - originalShelter) - (mirrored - mirroredShelter);
}

// Positions with at most one pawn of a colour on a file (see the gap term).
const char* const symmetryPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/5pk1/6p1/8/3P4/5K2/5P2/8 w - - 0 1",
    "8/8/1p3k2/p7/P4K2/8/1P6/8 b - - 0 1",
    "4r1k1/1p3ppp/p7/3R4/8/1P4P1/P4P1P/6K1 w - - 0 1",
    "6k1/R4ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "2b1k3/3p4/8/8/8/8/3P4/2B1K3 w - - 0 1",
    "8/8/8/P6k/8/8/8/4K3 b - - 0 1",
    "8/2k5/8/8/5P2/8/8/3QK2q w - - 0 1",
    "1k6/1p6/8/3N4/8/8/6P1/2B3K1 b - - 0 1",
    "r3k3/8/8/8/8/8/8/4K2R w - - 0 1",
    "8/8/4b3/4k3/8/8/8/2B1KB2 w - - 0 1",
};

TEST_F(EvaluationTest, MirroredPositionsEvaluateAlike) {
    const int lastScores[][2] = {{0, 0}, {150, -150}, {-250, 250}, {400, 50}};
    for (const char* fen : symmetryPositions)
        for (int phase = OPENING; phase <= ENDGAME; ++phase)
            for (const auto& last : lastScores) {
                SCOPED_TRACE(fen);
                SCOPED_TRACE(phase);
                EXPECT_EQ(mirroredDifference(fen, GamePhase(phase), last[0], last[1]), 0);
            }
}

TEST_F(EvaluationTest, GapTermIsNotMirrorSymmetric) {
    Position& position = testEngine().position;
    // White h2, h5, g3: h5 against g3 is a gap of two ranks. The mirror,
    // Black h7, h4, g6, compares h7 with g6: no gap. Everything else in the
    // structure cancels.
    setUp("4k3/8/8/7P/8/6P1/7P/4K3 w - - 0 1", MIDDLEGAME);
    pawnStructure(position, engineEval().pawnTable);
    bool found = false;
    const int original = probePawnTable(position, engineEval().pawnTable, found).structureScore;
    setUp(mirrorFen("4k3/8/8/7P/8/6P1/7P/4K3 w - - 0 1"), MIDDLEGAME);
    pawnStructure(position, engineEval().pawnTable);
    const int mirrored = probePawnTable(position, engineEval().pawnTable, found).structureScore;
    EXPECT_EQ(original + mirrored, -5);
}

// Random positions that a set-up accepts: one king each, at most two pieces
// of a code, pawns on ranks 2-7, here at most one pawn per colour and file.
// A lenient board goes further (up to four of a code, pawns on any rank and
// several on a file) and only has to be evaluated without harm.
std::string randomFen(std::mt19937& random, bool lenient = false) {
    char board[64];
    std::fill(std::begin(board), std::end(board), '.');
    auto emptySquare = [&](int lowRank, int highRank) {
        for (;;) {
            int s = 8 * std::uniform_int_distribution<int>(lowRank, highRank)(random) +
                    std::uniform_int_distribution<int>(0, 7)(random);
            if (board[s] == '.') return s;
        }
    };
    board[emptySquare(0, 7)] = 'K';
    board[emptySquare(0, 7)] = 'k';
    for (char piece : {'N', 'B', 'R', 'Q', 'n', 'b', 'r', 'q'}) {
        int count = std::uniform_int_distribution<int>(0, 5)(random);
        if (!lenient) count = count > 2 ? 0 : count; // mostly none
        for (int i = 0; i < count; ++i)
            board[emptySquare(0, 7)] = piece;
    }
    for (char pawn : {'P', 'p'})
        for (int file = 0; file < 8; ++file) {
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) continue;
            const int pawnsOnFile = lenient ? std::uniform_int_distribution<int>(1, 3)(random) : 1;
            for (int placed = 0, tries = 0; placed < pawnsOnFile && tries < 8; ++tries) {
                int s = 8 * std::uniform_int_distribution<int>(lenient ? 0 : 1,
                                                               lenient ? 7 : 6)(random) +
                        file;
                if (board[s] == '.') {
                    board[s] = pawn;
                    ++placed;
                }
            }
        }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            char c = board[8 * rank + file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    fen += random() & 1 ? " w - - 0 " : " b - - 0 ";
    fen += std::to_string(std::uniform_int_distribution<int>(1, 40)(random));
    return fen;
}

TEST_F(EvaluationTest, RandomPositionsAreSymmetricAndCacheConsistent) {
    Position& position = testEngine().position;
    std::mt19937 random(20240611);
    const int lastScores[] = {0, 99, 101, -150, 201, -201, 5000};
    for (int round = 0; round < 300; ++round) {
        const std::string fen = randomFen(random);
        SCOPED_TRACE(fen);
        const GamePhase phase = GamePhase(round % PHASE_COUNT);
        const int last = lastScores[round % std::size(lastScores)];
        ASSERT_EQ(mirroredDifference(fen, phase, last, -last / 2), 0);

        // Any window: the cache hands back the first answer.
        setUp(fen, phase, last, -last);
        const int alpha = std::uniform_int_distribution<int>(-3000, 3000)(random);
        const int beta = alpha + std::uniform_int_distribution<int>(1, 400)(random);
        const int first = evaluate(position, engineEval(), alpha, beta);
        EXPECT_EQ(first, evaluateFull(position, engineEval(), alpha, beta));
        EXPECT_EQ(evaluate(position, engineEval(), -WIDE, WIDE), first);
    }
}

TEST_F(EvaluationTest, LenientBoardsEvaluateWithoutHarm) {
    Position& position = testEngine().position;
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::string fen = randomFen(random, true);
        SCOPED_TRACE(fen);
        setUp(fen, GamePhase(round % PHASE_COUNT), round % 3 == 0 ? 300 : 0, -300);
        const int alpha = std::uniform_int_distribution<int>(-WIDE, WIDE)(random);
        const int first = evaluate(position, engineEval(), alpha, alpha + 1);
        EXPECT_LT(std::abs(first), WIN_BOUND);
        EXPECT_EQ(evaluate(position, engineEval(), -WIDE, WIDE), first);
        evaluateFull(position, engineEval(), -WIDE, WIDE);
    }
}

} // namespace
} // namespace vardel
