// SAN: lines written from a board, and texts read back against the test
// engine's board.
#include "board/position.h"
#include "engine/engine.h"
#include "notation/move_text.h"
#include "notation/san_move.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vardel {
namespace {

using test::testEngine;

class SanMove : public ::testing::Test {
  protected:
    void SetUp() override { test::initTablesOnce(); }
    void TearDown() override { testEngine().setStartPosition(); }

    // The moves, given in coordinates, each read on the board the ones
    // before it leave, then written as SAN from the set-up board.
    static std::string lineOf(const char* fen, const std::vector<std::string>& coordinates) {
        EXPECT_TRUE(testEngine().setPosition(fen, false)) << fen;
        const Position before = testEngine().position;
        std::vector<Move> moves;
        std::vector<UndoRecord> undos(coordinates.size());
        for (const std::string& text : coordinates) {
            Move move;
            if (!parseCoordinateMove(testEngine().position, text, move)) break;
            if (!testEngine().position.makeMove(move, undos[moves.size()])) {
                moves.push_back(move); // written as far as it is legal
                break;
            }
            moves.push_back(move);
        }
        Position board = before;
        const std::string text = sanLine(board, moves.data(), static_cast<int>(moves.size()));
        EXPECT_EQ(board.hashKey, before.hashKey) << "the board is left as it was";
        EXPECT_TRUE(board.isConsistent());
        return text;
    }
};

TEST_F(SanMove, WritesEveryKindOfMove) {
    const struct {
        const char* fen;
        std::vector<std::string> moves;
        const char* expected;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6", "d7c6", "e1g1"},
         "e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O"},
        // Queen side castling for both, and a castling that gives check.
        {"r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", {"e1c1"}, "O-O-O"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", {"e8c8"}, "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", {"e1g1"}, "O-O+"},
        // Two knights on one file, then on one rank (the board holds at most
        // two pieces of a kind, so file and rank together never arise).
        {"4k3/8/8/1N6/8/1N6/8/4K3 w - - 0 1", {"b3d4"}, "N3d4"},
        {"4k3/8/8/8/8/1N3N2/8/4K3 w - - 0 1", {"b3d4"}, "Nbd4"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", {"a1a2"}, "R1a2"},
        // En passant, a promotion with check, a mate.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}, "exd6"},
        {"8/P1k5/8/8/8/8/8/4K3 w - - 0 1", {"a7a8n"}, "a8=N+"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"d1d8"}, "Rd8#"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"f2f3", "e7e5", "g2g4", "d8h4"},
         "f3 e5 g4 Qh4#"},
        // Writing stops at the first move that is not legal on its board.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e2e4"}, "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e5"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineOf(c.fen, c.moves), c.expected) << c.fen;
}

// Every legal move of a few busy positions, written and read back: the
// writer's disambiguation and marks are what the reader understands, and
// name that move alone.
TEST_F(SanMove, EveryLegalMoveReadsBackAsItself) {
    Position& position = testEngine().position;
    for (const char* fen :
         {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "r3k2r/pPpp1ppp/8/3Pp3/8/8/P1PP1PPP/R3K2R w KQkq e6 0 1",
          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "1k6/8/8/8/8/8/8/Q3Q2K w - - 0 1"}) {
        ASSERT_TRUE(testEngine().setPosition(fen, false)) << fen;
        MoveList list;
        list.generateLegal(position);
        ASSERT_GT(list.count, 0) << fen;
        for (int i = 0; i < list.count; ++i) {
            const Move move = list.entries[i].move;
            Position board = position;
            const std::string text = sanLine(board, &move, 1);
            Move read;
            EXPECT_EQ(findSanMove(position, text, read), SanMatch::LEGAL) << fen << " " << text;
            EXPECT_TRUE(read.sameMove(move)) << fen << " " << text << " " << longText(move);
        }
    }
}

} // namespace
} // namespace vardel
