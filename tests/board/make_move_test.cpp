// Make, unmake and the null move on the test engine's board.
#include "board/game.h"
#include "board/position.h"
#include "engine/engine.h"
#include "eval/eval_params.h"
#include "support/board_snapshot.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

using test::findLegalMove;
using test::loadFen;
using test::snapshotDifference;
using test::squareFromText;
using test::takeSnapshot;
using test::testEngine;

constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Positions rich in castling, en passant, promotions (with and without
// capture), pins and checks, for both sides.
constexpr const char* SUITE[] = {
    START_FEN,
    KIWIPETE,
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/3pPp2/8/8/R3K2R b KQkq e3 0 1",
    "6bk/8/8/3pP3/8/8/K7/8 w - d6 0 2",
    "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
};

Move moveFromText(const char* text) {
    Move move = findLegalMove(text);
    EXPECT_FALSE(move.isNone()) << text << " is not legal here";
    return move;
}

// Keys and every derived field after a make agree with the from-scratch
// computations.
void expectFromScratchAgreement(const char* context) {
    Position& position = testEngine().position;
    const HashKey key = position.hashKey;
    const HashKey pawnKey = position.pawnHashKey;
    position.computeKeys();
    EXPECT_EQ(position.hashKey, key) << context;
    EXPECT_EQ(position.pawnHashKey, pawnKey) << context;
    EXPECT_TRUE(position.isConsistent()) << context;
}

// Walks every pseudo-legal move to the given depth: a refused move changes
// nothing; a made move has right keys; unmake restores everything.
void checkTree(int depth, std::string& path) {
    Position& position = testEngine().position;
    MoveList list;
    list.generateAll(position);
    for (int i = 0; i < list.count; ++i) {
        Move move = list.entries[i].move;
        position.inCheck(); // makeMove computes the check state first and keeps it
        const test::Snapshot before = takeSnapshot();
        UndoRecord undo;
        const std::size_t pathLength = path.size();
        path += " " + std::to_string(move.from()) + "-" + std::to_string(move.to());
        if (position.makeMove(move, undo)) {
            ASSERT_EQ(testEngine().game.size(), before.historyLength + 1) << path;
            ASSERT_EQ(testEngine().game.moveAt(0).word, move.word) << path;
            expectFromScratchAgreement(path.c_str());
            if (depth > 1) {
                checkTree(depth - 1, path);
            }
            position.unmakeMove(move, undo);
        }
        ASSERT_EQ(snapshotDifference(before, takeSnapshot()), "") << path;
        path.resize(pathLength);
    }
}

TEST(MakeMove, MakeThenUnmakeRestoresEverythingOverTheSuite) {
    for (const char* fen : SUITE) {
        SCOPED_TRACE(fen);
        loadFen(fen, MIDDLEGAME);
        std::string path;
        checkTree(2, path);
    }
}

TEST(MakeMove, DoubleStepsSetTheSkippedSquareAndCountFullMoves) {
    Position& position = testEngine().position;
    loadFen(START_FEN);
    Move e4 = moveFromText("e2e4");
    UndoRecord undoE4;
    ASSERT_TRUE(position.makeMove(e4, undoE4));
    EXPECT_EQ(position.epSquare, 19);
    EXPECT_EQ(position.halfmoveClock, 0);
    EXPECT_EQ(position.sideToMove, BLACK);
    EXPECT_EQ(position.moveNumber, 1);
    expectFromScratchAgreement("after e2e4");
    const HashKey keyAfterE4 = position.hashKey;

    Move e5 = moveFromText("e7e5");
    UndoRecord undoE5;
    ASSERT_TRUE(position.makeMove(e5, undoE5));
    EXPECT_EQ(position.moveNumber, 2);
    EXPECT_EQ(position.epSquare, 43);
    expectFromScratchAgreement("after e7e5");

    // The knight move clears the e6 square and its key.
    Move nf3 = moveFromText("g1f3");
    UndoRecord undoNf3;
    ASSERT_TRUE(position.makeMove(nf3, undoNf3));
    EXPECT_EQ(position.epSquare, NO_SQUARE);
    EXPECT_EQ(position.halfmoveClock, 1);
    expectFromScratchAgreement("after g1f3");

    position.unmakeMove(nf3, undoNf3);
    position.unmakeMove(e5, undoE5);
    EXPECT_EQ(position.hashKey, keyAfterE4);
    EXPECT_EQ(position.epSquare, 19);
}

TEST(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
    Position& position = testEngine().position;
    loadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", MIDDLEGAME);
    position.inCheck();
    const test::Snapshot before = takeSnapshot();
    Move castle = moveFromText("e1g1");
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(castle, undo));
    EXPECT_EQ(position.pieces[WHITE_ROOK], (Bitboard{1} << 2) | (Bitboard{1} << 7)); // f1, a1
    EXPECT_EQ(position.pieces[WHITE_KING], Bitboard{1} << 1);
    EXPECT_EQ(position.hasCastled[WHITE], 1);
    EXPECT_EQ(position.castleKingside[WHITE], 0);
    EXPECT_EQ(position.castleQueenside[WHITE], 0);
    EXPECT_EQ(position.castleKingside[BLACK], 1);
    expectFromScratchAgreement("after O-O");
    position.unmakeMove(castle, undo);
    EXPECT_EQ(position.pieces[WHITE_ROOK], (Bitboard{1} << 0) | (Bitboard{1} << 7));
    EXPECT_EQ(position.hasCastled[WHITE], 0);
    EXPECT_EQ(snapshotDifference(before, takeSnapshot()), "");

    // Black's queen-side castling e8c8 moves the a8 rook to d8.
    loadFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", MIDDLEGAME);
    Move longCastle = moveFromText("e8c8");
    ASSERT_TRUE(position.makeMove(longCastle, undo));
    EXPECT_EQ(position.pieces[BLACK_ROOK], (Bitboard{1} << 60) | (Bitboard{1} << 56));
    EXPECT_EQ(position.hasCastled[BLACK], 1);
    expectFromScratchAgreement("after O-O-O");
}

// Rights fall by the square a rook leaves or is captured on.
TEST(MakeMove, RookMovesAndCapturesOnCornersDropRights) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        const char* move;
        int whiteKingside, whiteQueenside, blackKingside, blackQueenside;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", 0, 1, 1, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a5", 1, 0, 1, 1},
        // The king has moved before: the right is already gone, nothing changes.
        {"r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1", "h1h5", 0, 0, 1, 1},
        // Capturing the a8 rook takes Black's queen-side right.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 1, 0, 1, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", 0, 1, 0, 1},
        // Chess960: a right falls with its own rook, wherever that stands,
        // and not with another rook leaving a corner.
        {"4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1", "g1g5", 0, 1, 0, 0},
        {"4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1", "b1b5", 1, 0, 0, 0},
        {"4k1r1/8/8/8/8/8/8/1R2K1R1 b GB - 0 1", "g8g1", 0, 1, 0, 0},
        {"4k3/8/8/8/8/8/8/3K2RR w G - 0 1", "h1h5", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        loadFen(c.fen, MIDDLEGAME);
        Move move = moveFromText(c.move);
        UndoRecord undo;
        ASSERT_TRUE(position.makeMove(move, undo));
        EXPECT_EQ(position.castleKingside[WHITE], c.whiteKingside);
        EXPECT_EQ(position.castleQueenside[WHITE], c.whiteQueenside);
        EXPECT_EQ(position.castleKingside[BLACK], c.blackKingside);
        EXPECT_EQ(position.castleQueenside[BLACK], c.blackQueenside);
        expectFromScratchAgreement(c.move);
    }
}

TEST(MakeMove, EnPassantRemovesThePawnBehindTheTarget) {
    Position& position = testEngine().position;
    loadFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", MIDDLEGAME);
    ASSERT_TRUE(test::playMoves({"d7d5"}));
    Move capture = moveFromText("e5d6");
    EXPECT_EQ(capture.from(), 35);
    EXPECT_EQ(capture.to(), 44);
    EXPECT_TRUE(capture.captureFlag());
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(capture, undo));
    EXPECT_EQ(capture.capturedPiece(), BLACK_PAWN);
    EXPECT_EQ(position.pieces[BLACK_PAWN], 0u);
    EXPECT_EQ(position.pieces[WHITE_PAWN], Bitboard{1} << 44);
    EXPECT_EQ(position.halfmoveClock, 0);
    expectFromScratchAgreement("after e5d6");
    position.unmakeMove(capture, undo);
    EXPECT_EQ(position.pieces[BLACK_PAWN], Bitboard{1} << 36);
}

// The capture uncovers the rank a2-g8 diagonal: taking d5 en passant would
// leave the white king on a2 attacked by the bishop on g8.
TEST(MakeMove, EnPassantThatExposesTheKingIsRefused) {
    Position& position = testEngine().position;
    loadFen("6bk/8/8/3pP3/8/8/K7/8 w - d6 0 2", MIDDLEGAME);
    position.inCheck();
    const test::Snapshot before = takeSnapshot();
    Move capture = Move::make(35, 44, WHITE_PAWN, WHITE_PAWN, true);
    UndoRecord undo;
    EXPECT_FALSE(position.makeMove(capture, undo));
    EXPECT_EQ(snapshotDifference(before, takeSnapshot()), "");
    EXPECT_EQ(position.countLegalMoves(), 6);
}

TEST(MakeMove, PromotionSwapsThePawnForTheNewPiece) {
    Position& position = testEngine().position;
    loadFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1", MIDDLEGAME);
    const int materialBefore = position.material[WHITE];
    const HashKey pawnKeyBefore = position.pawnHashKey;
    Move promotion = moveFromText("e7e8q");
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(promotion, undo));
    EXPECT_EQ(position.pieces[WHITE_PAWN], 0u);
    EXPECT_EQ(position.pieces[WHITE_QUEEN], Bitboard{1} << 59);
    EXPECT_EQ(position.material[WHITE], materialBefore + 875);
    EXPECT_EQ(position.pawnHashKey, pawnKeyBefore ^ zobristPiece[51][WHITE_PAWN]);
    EXPECT_EQ(position.PieceList[WHITE_QUEEN][0], 59);
    expectFromScratchAgreement("after e7e8q");
}

TEST(MakeMove, PinnedPieceLeavingThePinIsRefusedWithoutTrace) {
    struct Case {
        const char* fen;
        Move move;
    };
    const Case cases[] = {
        // Rook pin along the e-file: the knight on e2 may not leave it.
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1",
         Move::make(11, 28, WHITE_KNIGHT, WHITE_KNIGHT, false)},
        // Bishop pin on the diagonal: the rook on d2 may not leave it.
        {"6k1/8/8/b7/8/8/3R4/4K3 w - - 0 1", Move::make(12, 36, WHITE_ROOK, WHITE_ROOK, false)},
        // Rank pin: the black pawn on d4 may not capture on e3 (no en passant).
        {"8/8/8/8/k2p3R/4P3/8/7K b - - 0 1", Move::make(28, 19, BLACK_PAWN, BLACK_PAWN, true)},
        // In check, a move that does not answer it.
        {"4k3/8/8/8/8/8/4q3/R3K3 w Q - 0 1", Move::make(7, 6, WHITE_ROOK, WHITE_ROOK, false)},
        // The king steps into an attack.
        {"4k3/8/8/8/8/3q4/8/4K3 w - - 0 1", Move::make(3, 2, WHITE_KING, WHITE_KING, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen, MIDDLEGAME);
        testEngine().position.inCheck();
        const test::Snapshot before = takeSnapshot();
        Move move = c.move;
        UndoRecord undo;
        EXPECT_FALSE(testEngine().position.makeMove(move, undo));
        EXPECT_EQ(snapshotDifference(before, takeSnapshot()), "");
        EXPECT_EQ(move.word & Move::SAME_MOVE_MASK, c.move.word & Move::SAME_MOVE_MASK);
    }
}

TEST(MakeMove, CheckStateIsComputedThenClearedAndRestored) {
    Position& position = testEngine().position;
    loadFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", MIDDLEGAME);
    Move check = moveFromText("a1a8");
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(check, undo));
    EXPECT_EQ(undo.checkState, CHECK_NO);
    EXPECT_EQ(position.checkState, CHECK_UNKNOWN);
    EXPECT_TRUE(position.inCheck());
    position.unmakeMove(check, undo);
    EXPECT_EQ(position.checkState, CHECK_NO);
    EXPECT_FALSE(position.inCheck());
}

TEST(MakeMove, NullMovePassesTheTurnAndKeepsTheCaches) {
    Position& position = testEngine().position;
    loadFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", MIDDLEGAME);
    position.fillAttackCache(BLACK);
    position.inCheck();
    const test::Snapshot before = takeSnapshot();
    UndoRecord undo;
    ASSERT_TRUE(position.makeNullMove(undo));
    EXPECT_EQ(position.sideToMove, WHITE);
    EXPECT_EQ(position.epSquare, NO_SQUARE);
    EXPECT_EQ(position.hashKey, before.board.hashKey ^ zobristSide ^ zobristEnPassant[19]);
    EXPECT_EQ(position.attackCacheValid[BLACK], 1);
    EXPECT_EQ(position.checkState, before.board.checkState);
    EXPECT_EQ(testEngine().game.size(), before.historyLength);
    EXPECT_TRUE(position.isConsistent());
    position.unmakeNullMove(undo);
    EXPECT_EQ(snapshotDifference(before, takeSnapshot()), "");
}

// A capture empties slot 0 of the white knights; the other knight then moves
// into slot 0, and its unmake leaves it there: make and unmake may swap the
// two slots, so the set of squares is what counts.
TEST(MakeMove, PieceListSlotsFollowTheFirstFreeSlotRule) {
    Position& position = testEngine().position;
    loadFen("4k3/8/8/8/8/8/7b/1N2K1N1 b - - 0 1", MIDDLEGAME);
    ASSERT_EQ(position.PieceList[WHITE_KNIGHT][0], 1); // g1
    ASSERT_EQ(position.PieceList[WHITE_KNIGHT][1], 6); // b1
    ASSERT_TRUE(test::playMoves({"h2g1"}));
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][0], EMPTY_SLOT);
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][1], 6);
    Move move = moveFromText("b1c3");
    UndoRecord undo;
    ASSERT_TRUE(position.makeMove(move, undo));
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][0], squareFromText("c3"));
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][1], EMPTY_SLOT);
    position.unmakeMove(move, undo);
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][0], 6);
    EXPECT_EQ(position.PieceList[WHITE_KNIGHT][1], EMPTY_SLOT);
}

// Chess960 castling, the king taking its own rook: king and rook land on
// g/f or c/d from wherever they stood (either may not move at all, or each
// may land where the other stood), both rights go, and unmake restores
// every field.
TEST(MakeMove, Chess960CastlingInEveryGeometry) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        const char* move;
        const char* king;
        const char* rook;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", "b1a1", "c1", "d1"},
        {"4k3/8/8/8/8/8/8/RK3R2 w AF - 0 1", "b1f1", "g1", "f1"},
        {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1h1", "g1", "f1"},
        {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1a1", "c1", "d1"},
        {"4k3/8/8/8/8/8/8/2KR4 w D - 0 1", "c1d1", "g1", "f1"},
        {"5kr1/8/8/8/8/8/8/4K3 b g - 0 1", "f8g8", "g8", "f8"},
        {"2rk4/8/8/8/8/8/8/4K3 b c - 0 1", "d8c8", "c8", "d8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        loadFen(c.fen, MIDDLEGAME);
        position.inCheck();
        const int us = position.sideToMove;
        const test::Snapshot before = takeSnapshot();
        Move castle = moveFromText(c.move);
        EXPECT_TRUE(castle.isRookCastle());
        UndoRecord undo;
        ASSERT_TRUE(position.makeMove(castle, undo));
        EXPECT_EQ(position.pieces[KING + us], Bitboard{1} << squareFromText(c.king));
        const Bitboard otherRooks = before.board.pieces[ROOK + us] & ~(Bitboard{1} << castle.to());
        EXPECT_EQ(position.pieces[ROOK + us], otherRooks | Bitboard{1} << squareFromText(c.rook));
        EXPECT_EQ(position.kingSquare(us), squareFromText(c.king));
        EXPECT_EQ(position.hasCastled[us], 1);
        EXPECT_EQ(position.castleKingside[us] + position.castleQueenside[us], 0);
        expectFromScratchAgreement(c.move);
        position.unmakeMove(castle, undo);
        EXPECT_EQ(snapshotDifference(before, takeSnapshot()), "");
        EXPECT_TRUE(position.isConsistent());
    }
}

} // namespace
} // namespace vardel
