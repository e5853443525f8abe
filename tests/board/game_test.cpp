// The game history: repetition counts, the newest moves, take-back and the
// capacity bound.
#include "board/game.h"
#include "board/parameter_set.h"
#include "board/position.h"
#include "engine/engine.h"
#include "support/board_snapshot.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace vardel {
namespace {

using test::loadFen;
using test::testEngine;

bool play(const std::vector<std::string_view>& moves) {
    for (std::string_view text : moves) {
        if (!test::playMoves({text})) {
            return false;
        }
    }
    return true;
}

// The e6 square of 1...e5 enters the key, so the position after 1...e5 does
// not recur after 3. Ng1 Ng8; after the single steps 1. e3 e6 it does.
TEST(Game, RepetitionCounts) {
    struct Case {
        const char* name;
        std::vector<std::string_view> moves;
        int count;
    };
    const std::vector<std::string_view> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string_view> twice = shuffle;
    twice.insert(twice.end(), shuffle.begin(), shuffle.end());
    std::vector<std::string_view> thrice = twice;
    thrice.insert(thrice.end(), shuffle.begin(), shuffle.end());
    const Case cases[] = {
        {"no moves", {}, 1},
        {"two moves", {"g1f3", "g8f6"}, 1},
        {"once round", shuffle, 1},
        {"twice round", twice, 2},
        {"three times round", thrice, 3},
        {"after double steps", {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"}, 1},
        {"after single steps", {"e2e3", "e7e6", "g1f3", "g8f6", "f3g1", "f6g8"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadFen(START_FEN);
        ASSERT_TRUE(play(c.moves));
        EXPECT_EQ(testEngine().game.size(), static_cast<int>(c.moves.size()));
        EXPECT_EQ(testEngine().game.repetitionCount(testEngine().position), c.count);
    }
}

// Only positions since the last capture or pawn move count: with the clock
// set back, the earlier occurrences fall outside the window.
TEST(Game, RepetitionWindowFollowsTheHalfmoveClock) {
    Game& game = testEngine().game;
    loadFen(START_FEN);
    std::vector<std::string_view> moves;
    for (int round = 0; round < 2; ++round) {
        for (std::string_view m : {"g1f3", "g8f6", "f3g1", "f6g8"})
            moves.push_back(m);
    }
    ASSERT_TRUE(play(moves));
    ASSERT_EQ(game.repetitionCount(testEngine().position), 2);
    ASSERT_EQ(testEngine().position.halfmoveClock, 8);
    // Entry 3 (after 2...Ng8) holds the current position; the oldest entry
    // looked at is 8 - clock - 1.
    testEngine().position.halfmoveClock = 4;
    EXPECT_EQ(game.repetitionCount(testEngine().position), 2);
    testEngine().position.halfmoveClock = 3;
    EXPECT_EQ(game.repetitionCount(testEngine().position), 1);
    testEngine().position.halfmoveClock = 0;
    EXPECT_EQ(game.repetitionCount(testEngine().position), 1);
    // A clock from FEN text may be any number.
    testEngine().position.halfmoveClock = 2147483647;
    EXPECT_EQ(game.repetitionCount(testEngine().position), 2);
    testEngine().position.halfmoveClock = -2147483647 - 1;
    EXPECT_EQ(game.repetitionCount(testEngine().position), 1);
}

TEST(Game, MoveAtAndTakeBack) {
    Position& position = testEngine().position;
    Game& game = testEngine().game;
    loadFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", MIDDLEGAME);
    position.inCheck();
    const test::Snapshot start = test::takeSnapshot();
    ASSERT_TRUE(play({"e4d5"}));
    position.inCheck();
    const test::Snapshot afterCapture = test::takeSnapshot();
    ASSERT_TRUE(play({"e8d7"}));
    ASSERT_EQ(game.size(), 2);
    EXPECT_EQ(game.moveAt(0).movingPiece(), BLACK_KING);
    EXPECT_EQ(game.moveAt(1).capturedPiece(), BLACK_PAWN);
    EXPECT_TRUE(game.moveAt(1).captureFlag());
    EXPECT_EQ(game.entries[1].key, position.hashKey);

    game.takeBack(position);
    EXPECT_EQ(game.size(), 1);
    EXPECT_EQ(test::snapshotDifference(afterCapture, test::takeSnapshot()), "");
    game.takeBack(position);
    EXPECT_EQ(test::snapshotDifference(start, test::takeSnapshot()), "");
    // Nothing left: a take-back on an empty history changes nothing.
    game.takeBack(position);
    EXPECT_EQ(test::snapshotDifference(start, test::takeSnapshot()), "");
}

// A move stored in one game phase and taken back in another: the board's
// piece-square sum must follow the parameter set in use, not the record's.
TEST(Game, TakeBackAfterAPhaseChangeKeepsThePieceSquareSum) {
    Position& position = testEngine().position;
    loadFen("4k3/8/8/8/8/8/3P4/4K1N1 w - - 0 1", OPENING);
    ASSERT_TRUE(play({"g1f3"}));
    const int openingSum = position.pieceSquareSum;
    position.evalParams = &evalParamSets[ENDGAME];
    position.computePieceSquareSum();
    ASSERT_NE(openingSum, position.pieceSquareSum); // the two sets differ here
    ASSERT_TRUE(position.isConsistent());
    testEngine().game.takeBack(position);
    EXPECT_TRUE(position.isConsistent());
    const int sum = position.pieceSquareSum;
    position.computePieceSquareSum();
    EXPECT_EQ(sum, position.pieceSquareSum);
}

// Beyond the capacity the count goes on in step with make and unmake, but no
// entry is written; readers find no move there and repetitions there are
// not seen.
TEST(Game, CountGoesBeyondTheCapacityWithoutWriting) {
    Position& position = testEngine().position;
    Game& game = testEngine().game;
    loadFen(START_FEN);
    const std::vector<std::string_view> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<Move> made;
    std::vector<UndoRecord> undos;
    for (int i = 0; i < GAME_CAPACITY + 6; ++i) {
        Move move = test::findLegalMove(shuffle[i % 4]);
        UndoRecord undo;
        ASSERT_TRUE(position.makeMove(move, undo));
        game.storeUndo(undo);
        made.push_back(move);
        undos.push_back(undo);
    }
    EXPECT_EQ(game.size(), GAME_CAPACITY + 6);
    EXPECT_TRUE(game.moveAt(0).isNone());
    EXPECT_EQ(game.moveAt(6).word, made[GAME_CAPACITY - 1].word);
    position.halfmoveClock = 0;
    EXPECT_EQ(game.repetitionCount(position), 1);
    position.halfmoveClock = 20;
    EXPECT_GE(game.repetitionCount(position), 1);
    game.takeBack(position); // the newest entry was not stored: nothing happens
    EXPECT_EQ(game.size(), GAME_CAPACITY + 6);
    position.halfmoveClock = undos.back().halfmoveClock + 1;
    while (!made.empty()) {
        position.unmakeMove(made.back(), undos.back());
        made.pop_back();
        undos.pop_back();
    }
    EXPECT_EQ(game.size(), 0);
    EXPECT_EQ(position.hashKey, (loadFen(START_FEN), position.hashKey));
}

} // namespace
} // namespace vardel
