// Attack tests, the check cache and attack sets against a slow coordinate model.
#include "board/position.h"
#include "engine/engine.h"
#include "support/board_coordinates.h"
#include "support/test_setup.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vardel {
namespace {

using test::loadFen;
using test::testEngine;

using test::at;
using test::bit;
using test::fileOf;
using test::onBoard;

// Squares attacked by the piece of the given code on s, walking the board
// square by square.
Bitboard slowPieceAttacks(int code, Square s, Bitboard occupied) {
    const int type = pieceType(code);
    Bitboard b = 0;
    auto leap = [&](int df, int dr) {
        if (onBoard(fileOf(s) + df, rankOf(s) + dr)) b |= bit(at(fileOf(s) + df, rankOf(s) + dr));
    };
    auto ray = [&](int df, int dr) {
        for (int f = fileOf(s) + df, r = rankOf(s) + dr; onBoard(f, r); f += df, r += dr) {
            b |= bit(at(f, r));
            if (occupied & bit(at(f, r))) break;
        }
    };
    if (type == PAWN) {
        const int forward = pieceColour(code) == WHITE ? 1 : -1;
        leap(-1, forward);
        leap(1, forward);
    }
    if (type == KNIGHT)
        for (auto [df, dr] :
             {std::pair{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}})
            leap(df, dr);
    if (type == KING)
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr)
                if (df || dr) leap(df, dr);
    if (type == BISHOP || type == QUEEN)
        for (auto [df, dr] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
            ray(df, dr);
    if (type == ROOK || type == QUEEN)
        for (auto [df, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            ray(df, dr);
    return b;
}

Bitboard slowAttacksBy(int colour) {
    Bitboard b = 0;
    for (int code = colour; code < PIECE_CODES; code += 2)
        for (Square s = 0; s < 64; ++s)
            if (testEngine().position.pieces[code] & bit(s))
                b |= slowPieceAttacks(code, s, testEngine().position.occupied);
    return b;
}

bool slowKingAttacked(int colour) {
    return (slowAttacksBy(colour ^ 1) & testEngine().position.pieces[KING + colour]) != 0;
}

TEST(Attacks, StartPosition) {
    Position& position = testEngine().position;
    loadFen(START_FEN);
    EXPECT_FALSE(position.inCheck());
    EXPECT_FALSE(position.isAttacked(BLACK));
    // Ranks 2 and 3 plus b1..g1: defended own pieces count, a1 and h1 are not reached.
    const Bitboard white = rankMask[1] | rankMask[2] | (rankMask[0] & ~bit(0) & ~bit(7));
    EXPECT_EQ(position.attacksBy(WHITE), white);
    EXPECT_EQ(popCount(white), 22);
    EXPECT_EQ(position.attacksBy(BLACK),
              rankMask[6] | rankMask[5] | (rankMask[7] & ~bit(56) & ~bit(63)));
}

TEST(Attacks, IsAttackedByEachKindAndNoPawnWrapsAroundTheBoard) {
    Position& position = testEngine().position;
    struct Case {
        const char* fen;
        int colour;
        bool attacked;
    };
    const Case cases[] = {
        // Pawns on either side of the king, for both colours.
        {"8/8/8/3k4/4P3/8/8/K7 b - - 0 1", BLACK, true},
        {"8/8/8/5k2/4P3/8/8/K7 b - - 0 1", BLACK, true},
        {"8/8/8/3p4/4K3/8/8/k7 w - - 0 1", WHITE, true},
        {"8/8/8/5p2/4K3/8/8/k7 w - - 0 1", WHITE, true},
        // A pawn straight ahead or behind the king does not attack it.
        {"8/8/8/4k3/4P3/8/8/K7 b - - 0 1", BLACK, false},
        {"8/8/8/8/4P3/3k4/8/K7 b - - 0 1", BLACK, false},
        {"8/8/8/8/4K3/5p2/8/k7 w - - 0 1", WHITE, false},
        // An a-file pawn never reaches the h-file and an h-file pawn never the a-file.
        {"8/8/7k/8/P7/8/8/K7 b - - 0 1", BLACK, false},
        {"8/8/8/8/k6P/8/8/7K b - - 0 1", BLACK, false},
        {"8/8/8/p6K/8/8/8/k7 w - - 0 1", WHITE, false},
        {"8/8/8/7p/8/K7/8/7k w - - 0 1", WHITE, false},
        {"8/8/8/8/1k6/P7/8/7K b - - 0 1", BLACK, true},
        {"8/8/8/7p/6K1/8/8/k7 w - - 0 1", WHITE, true},
        // Sliders, with and without a blocker of either colour.
        {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", BLACK, true},
        {"4k3/4p3/8/8/8/8/4R3/4K3 b - - 0 1", BLACK, false},
        {"4k3/8/8/4N3/8/8/4R3/4K3 b - - 0 1", BLACK, false},
        {"4k3/8/8/8/Q7/8/8/4K3 b - - 0 1", BLACK, true},
        {"4k3/8/8/8/B7/8/8/4K3 b - - 0 1", BLACK, true},
        {"4k3/3p4/8/8/B7/8/8/4K3 b - - 0 1", BLACK, false},
        {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", WHITE, true},
        {"4k3/8/8/8/8/8/8/b3K3 w - - 0 1", WHITE, false}, // a bishop on the rank
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", WHITE, true},
        // Leapers.
        {"4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", BLACK, true},
        {"4k3/8/4N3/8/8/8/8/4K3 b - - 0 1", BLACK, false},
        {"8/8/8/8/8/8/3k4/4K3 w - - 0 1", WHITE, true},
        {"8/8/8/8/8/3k4/8/4K3 w - - 0 1", WHITE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        loadFen(c.fen);
        EXPECT_EQ(position.isAttacked(c.colour), c.attacked);
        EXPECT_EQ(slowKingAttacked(c.colour), c.attacked); // the table itself is right
        EXPECT_EQ(position.inCheck(), c.attacked);         // each case has that side to move
        EXPECT_EQ(position.checkState, c.attacked ? CHECK_YES : CHECK_NO);
    }
}

TEST(Attacks, InCheckAnswersFromItsCacheUntilCleared) {
    Position& position = testEngine().position;
    loadFen("4k3/8/8/8/8/8/4R3/4K3 b - - 0 1");
    EXPECT_EQ(position.checkState, CHECK_UNKNOWN);
    EXPECT_TRUE(position.inCheck());
    // A stored answer is returned as it stands; only 0 makes it look again.
    position.checkState = CHECK_NO;
    EXPECT_FALSE(position.inCheck());
    position.checkState = CHECK_UNKNOWN;
    EXPECT_TRUE(position.inCheck());
}

TEST(Attacks, CacheKindsFollowTheirSlots) {
    Position& position = testEngine().position;
    loadFen("r1b1k2r/1p3ppp/2q5/8/2B1Q3/8/PP3PPP/R3K2R w KQkq - 0 1");
    for (int colour : {WHITE, BLACK}) {
        position.fillAttackCache(colour);
        EXPECT_EQ(position.attackCacheValid[colour], 1);
        const Bitboard pawns = position.pieces[PAWN + colour];
        Bitboard towardA = 0, towardH = 0;
        for (Square s = 0; s < 64; ++s) {
            if (!(pawns & bit(s))) continue;
            const int forward = colour == WHITE ? 1 : -1;
            if (onBoard(fileOf(s) - 1, rankOf(s) + forward))
                towardA |= bit(at(fileOf(s) - 1, rankOf(s) + forward));
            if (onBoard(fileOf(s) + 1, rankOf(s) + forward))
                towardH |= bit(at(fileOf(s) + 1, rankOf(s) + forward));
        }
        EXPECT_EQ(position.attackCache[0][colour], towardA);
        EXPECT_EQ(position.attackCache[1][colour], towardH);
        for (int kind = 2; kind < 8; ++kind) {
            const int code = (kind < 4 ? BISHOP : kind < 6 ? ROOK : QUEEN) + colour;
            const Square s = position.PieceList[code][kind & 1];
            const Bitboard expected = s < 0 ? 0 : slowPieceAttacks(code, s, position.occupied);
            EXPECT_EQ(position.attackCache[kind][colour], expected) << colour << " " << kind;
        }
    }
    // Empty slots give empty kinds; the queen's kind holds both line kinds.
    EXPECT_EQ(position.attackCache[3][WHITE], 0u);
    EXPECT_EQ(position.attackCache[7][BLACK], 0u);
    EXPECT_EQ(position.attackCache[6][BLACK],
              slowPieceAttacks(BLACK_BISHOP, at(2, 5), position.occupied) |
                  slowPieceAttacks(BLACK_ROOK, at(2, 5), position.occupied));
}

// Builds a FEN from 64 board characters indexed by square ('.' = empty).
std::string fenOf(const std::string& board, bool whiteToMove) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[at(file, rank)];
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
    return fen + (whiteToMove ? " w - - 0 1" : " b - - 0 1");
}

TEST(Attacks, RandomPositionsAgreeWithTheSlowModel) {
    Position& position = testEngine().position;
    // One king each and at most two pieces of every other code, so the piece
    // lists hold every piece; pawns anywhere but the first and last ranks.
    std::mt19937 random(77);
    const char letters[] = "PpNnBbQqRr";
    int kingsAttacked = 0;
    for (int round = 0; round < 300; ++round) {
        std::string board(64, '.');
        auto freeSquare = [&](int lowRank, int highRank) {
            for (;;) {
                const Square s = at(random() % 8, lowRank + random() % (highRank - lowRank + 1));
                if (board[s] == '.') return s;
            }
        };
        board[freeSquare(0, 7)] = 'K';
        board[freeSquare(0, 7)] = 'k';
        for (int i = 0; i < 10; ++i) {
            const int n = random() % 3;
            for (int k = 0; k < n; ++k)
                board[i < 2 ? freeSquare(1, 6) : freeSquare(0, 7)] = letters[i];
        }
        for (int k = 0; k < 8; ++k)
            if (random() % 2) board[freeSquare(1, 6)] = letters[random() % 2];

        const std::string fen = fenOf(board, round % 2 == 0);
        SCOPED_TRACE(fen);
        loadFen(fen);
        for (int colour : {WHITE, BLACK}) {
            EXPECT_EQ(position.isAttacked(colour), slowKingAttacked(colour)) << colour;
            EXPECT_EQ(position.attacksBy(colour), slowAttacksBy(colour)) << colour;
        }
        EXPECT_EQ(position.inCheck(), slowKingAttacked(position.sideToMove));
        kingsAttacked += slowKingAttacked(WHITE) + slowKingAttacked(BLACK);
    }
    // The sample must exercise both answers.
    EXPECT_GT(kingsAttacked, 100);
    EXPECT_LT(kingsAttacked, 500);
}

TEST(Attacks, PositionsWithoutAKingAnswerWithoutReadingOffTheTables) {
    Position& position = testEngine().position;
    // Set-up refuses such boards before a search; the attack code must still
    // never index a table with the empty slot.
    loadFen("8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_FALSE(position.isAttacked(WHITE));
    EXPECT_FALSE(position.inCheck());
    EXPECT_EQ(position.attacksBy(BLACK), 0u);
    loadFen("8/8/8/8/8/8/2q5/8 w - - 0 1");
    EXPECT_FALSE(position.isAttacked(WHITE));
    EXPECT_EQ(position.attacksBy(BLACK), slowAttacksBy(BLACK));
}

TEST(Attacks, ArbitraryFenTextNeverBreaksTheAttackCode) {
    Position& position = testEngine().position;
    // Whatever board a lenient FEN read leaves, the attack questions stay
    // inside their tables (run under the address sanitizer to see it).
    std::mt19937 random(4711);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ wb-KQkqa1h8e3 09x";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 90);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        SCOPED_TRACE(text);
        loadFen(text);
        for (int colour : {WHITE, BLACK}) {
            const bool hasKing = position.kingSquare(colour) >= 0;
            if (hasKing && popCount(position.pieces[KING + colour]) == 1)
                EXPECT_EQ(position.isAttacked(colour), slowKingAttacked(colour));
            else
                position.isAttacked(colour);
            position.attacksBy(colour);
        }
        position.inCheck();
    }
}

} // namespace
} // namespace vardel
