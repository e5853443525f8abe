// The bit tables against slow recomputations on board coordinates.
#include "board/bitboard.h"
#include "board/position.h"
#include "engine/engine.h"
#include "support/board_coordinates.h"
#include "support/test_setup.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vardel {
namespace {

// Recomputes the engine's bit tables and slider lookups from file and rank, square by square, and
// expects both to agree. The fixture fills the tables before a test reads them, and the slow
// helpers build the expected sets without using those tables. Slider tests first write an
// occupancy into the shared test engine's position through setOccupancy, then query that position,
// so what one test sets stays until the next call. Squares count from h1 = 0 through a1 = 7 to a8
// = 63, so the file taken from the low three bits runs opposite to fileOf.
void initTables() {
    // A function-local static is initialised on the first call only, so the tables are built once
    // however many tests ask for them.
    static const bool done = [] {
        initBitTables();
        initAttackTables();
        return true;
    }();
    (void)done;
}

// SetUp runs before each test of the fixture, so a test picked out alone by a filter still finds
// the tables filled.
class BitboardTest : public ::testing::Test {
  protected:
    void SetUp() override { initTables(); }
};

using test::at;
using test::bit;
using test::fileOf;
using test::onBoard;
using test::testEngine;

Bitboard setOf(std::initializer_list<Square> squares) {
    Bitboard b = 0;
    for (Square s : squares)
        b |= bit(s);
    return b;
}

int slowCount(std::uint64_t v) {
    int n = 0;
    for (int i = 0; i < 64; ++i)
        n += (v >> i) & 1;
    return n;
}

// Squares reached from s by the given steps, each step taken once (leapers).
Bitboard leaps(Square s, std::initializer_list<std::pair<int, int>> steps) {
    Bitboard b = 0;
    // The board check is made on file and rank, before they merge into one square number; a step
    // over the edge is dropped and cannot wrap onto another rank.
    for (auto [df, dr] : steps)
        if (onBoard(fileOf(s) + df, rankOf(s) + dr)) b |= bit(at(fileOf(s) + df, rankOf(s) + dr));
    return b;
}

// Squares reached from s along the given directions, stopping on the first occupied square.
Bitboard rays(Square s, Bitboard occupied, std::initializer_list<std::pair<int, int>> directions) {
    Bitboard b = 0;
    for (auto [df, dr] : directions) {
        // The walk starts one step away from s, so s is never in the result and a piece standing
        // on it blocks nothing.
        for (int f = fileOf(s) + df, r = rankOf(s) + dr; onBoard(f, r); f += df, r += dr) {
            b |= bit(at(f, r));
            // The square is added before this test, so the first blocker, of whatever colour,
            // belongs to the set.
            if (occupied & bit(at(f, r))) break;
        }
    }
    return b;
}

Bitboard slowRook(Square s, Bitboard occupied) {
    return rays(s, occupied, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}});
}
Bitboard slowBishop(Square s, Bitboard occupied) {
    return rays(s, occupied, {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}});
}

// index[s] is the bit that square s moves to: with rotIndex90, square 10 lands on bit 17.
Bitboard rotate(Bitboard b, const int* index) {
    Bitboard r = 0;
    for (Square s = 0; s < 64; ++s)
        if (b & bit(s)) r |= bit(index[s]);
    return r;
}

// Puts an occupancy on the test engine's board with its three rotated images built
// square by square, which is all the slider lookups read.
void setOccupancy(Bitboard b) {
    // Only the four occupancy boards change. Piece boards and lists keep their earlier contents,
    // so the position is not consistent for queries that read those.
    Position& position = testEngine().position;
    position.occupied = b;
    position.occupiedRot90 = rotate(b, rotIndex90);
    position.occupiedH1A8 = rotate(b, rotIndexH1A8);
    position.occupiedA1H8 = rotate(b, rotIndexA1H8);
}

// Occupancies of varied density, from a fixed seed.
std::vector<Bitboard> sampleOccupancies() {
    std::mt19937_64 random(20240611);
    // The fixed boards are empty, full, the four corners, and ranks 2 and 7 filled.
    std::vector<Bitboard> result = {0, ~Bitboard{0}, 0x8100000000000081, 0x00FF00000000FF00};
    for (int i = 0; i < 200; ++i) {
        Bitboard b = random();
        // Each AND halves the expected density: about 32 occupied squares for i % 3 == 0, 16 for 1
        // and 8 for 2.
        if (i % 3 == 1) b &= random();
        if (i % 3 == 2) b &= random() & random();
        result.push_back(b);
    }
    return result;
}

TEST_F(BitboardTest, SquareBitsAndPopCount16CountEveryValue) {
    for (Square s = 0; s < 64; ++s)
        EXPECT_EQ(squareBit[s], bit(s)) << s;
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(popCount16[v], slowCount(v)) << v;
}

TEST_F(BitboardTest, CountAndScansEqualTheTableAndHalfScanDefinitions) {
    EXPECT_EQ(lowestSquare(0), -1);
    EXPECT_EQ(highestSquare(0), -1);
    EXPECT_EQ(popCount(0), 0);
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(lowestSquare(bit(s)), s);
        EXPECT_EQ(highestSquare(bit(s)), s);
        EXPECT_EQ(popCount(bit(s)), 1);
    }
    for (Bitboard b : sampleOccupancies()) {
        // The top chunk needs no mask, since the shift by 48 leaves just 16 bits.
        const int tableCount = popCount16[b & 0xFFFF] + popCount16[(b >> 16) & 0xFFFF] +
                               popCount16[(b >> 32) & 0xFFFF] + popCount16[b >> 48];
        EXPECT_EQ(popCount(b), tableCount);
        int lowest = -1, highest = -1;
        for (Square s = 0; s < 64; ++s)
            if (b & bit(s)) {
                // Squares are visited upwards, so the first hit is the lowest and the last one to
                // overwrite highest is the highest. The empty sample leaves both at -1.
                if (lowest < 0) lowest = s;
                highest = s;
            }
        EXPECT_EQ(lowestSquare(b), lowest);
        EXPECT_EQ(highestSquare(b), highest);
    }
}

TEST_F(BitboardTest, MasksAndDistances) {
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            Square s = at(f, r);
            EXPECT_TRUE(rankMask[r] & bit(s));
            // fileMask counts from the h-file, so the a-file (f = 0) is fileMask[7].
            EXPECT_TRUE(fileMask[7 - f] & bit(s));
        }
    for (int i = 0; i < 8; ++i) {
        // Eight bits in total, with the eight squares found above, leave no room for a stray bit
        // in a mask.
        EXPECT_EQ(popCount(rankMask[i]), 8);
        EXPECT_EQ(popCount(fileMask[i]), 8);
    }
    EXPECT_EQ(fileMask[0], 0x0101010101010101u); // the h-file
    EXPECT_EQ(rankMask[7], 0xFF00000000000000u);

    for (Square a = 0; a < 64; ++a)
        for (Square b = 0; b < 64; ++b)
            ASSERT_EQ(squareDistance[a][b],
                      std::abs(fileOf(a) - fileOf(b)) + std::abs(rankOf(a) - rankOf(b)))
                << a << " " << b;
    EXPECT_EQ(squareDistance[7][56], 14); // a1 to h8: a sum, not king steps
    EXPECT_EQ(squareDistance[at(3, 3)][at(4, 4)], 2);
}

TEST_F(BitboardTest, LeaperTablesMatchCoordinateSteps) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(kingAttacks[s],
                  leaps(s, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}))
            << s;
        EXPECT_EQ(
            knightAttacks[s],
            leaps(s, {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}}))
            << s;
        // Second index 0 looks towards rank 8 and 1 towards rank 1. The set holds the square
        // straight ahead and its two diagonal neighbours, fewer on an edge file.
        EXPECT_EQ(aheadSquares[s][0], rankOf(s) == 7 ? 0 : leaps(s, {{0, 1}, {1, 1}, {-1, 1}}));
        EXPECT_EQ(aheadSquares[s][1], rankOf(s) == 0 ? 0 : leaps(s, {{0, -1}, {1, -1}, {-1, -1}}));
    }
    EXPECT_EQ(kingAttacks[0], setOf({1, 8, 9}));
    EXPECT_EQ(kingAttacks[7], setOf({6, 15, 14}));
    EXPECT_EQ(knightAttacks[7], setOf({22, 13}));
    EXPECT_EQ(knightAttacks[0], setOf({17, 10}));
    EXPECT_EQ(aheadSquares[7][0], setOf({15, 14})); // a1: a2, b2, nothing off the board
    EXPECT_EQ(aheadSquares[56][0], 0u);             // h8 has no rank above
}

TEST_F(BitboardTest, RotationIndexesFollowTheirLayouts) {
    for (Square s = 0; s < 64; ++s) {
        // Here f is 0 on the h-file and 7 on the a-file.
        const int f = s & 7, r = s >> 3;
        EXPECT_EQ(rotIndex90[s], 8 * f + r);
        // The remainder of a negative number is negative in C++, hence the added 8: g1 (s = 1) has
        // r - f = -1, which becomes 7, giving index 57.
        EXPECT_EQ(rotIndexH1A8[s], 8 * (((r - f) % 8 + 8) % 8) + f);
        EXPECT_EQ(rotIndexA1H8[s], 8 * ((f + r + 1) % 8) + f);
    }
    for (const int* index : {rotIndex90, rotIndexH1A8, rotIndexA1H8}) {
        Bitboard seen = 0;
        for (Square s = 0; s < 64; ++s)
            seen |= bit(index[s]);
        // 64 indexes can fill all 64 bits only if no two squares share one, so a rotated board
        // loses no piece.
        EXPECT_EQ(seen, ~Bitboard{0}); // a permutation
    }
    // h8 is alone on its h1-a8 diagonal and shares byte 7 with the g1 diagonal.
    EXPECT_EQ(rotIndexH1A8[56], 56);
    for (Square s : {1, 10, 19, 28, 37, 46, 55})
        EXPECT_EQ(rotIndexH1A8[s] >> 3, 7) << s;
}

TEST_F(BitboardTest, SliderLookupsEqualRayWalksOnSampledBoards) {
    for (Bitboard occupied : sampleOccupancies()) {
        setOccupancy(occupied);
        for (Square s = 0; s < 64; ++s) {
            ASSERT_EQ(testEngine().position.rookAttacks(s), slowRook(s, occupied))
                << s << " " << occupied;
            ASSERT_EQ(testEngine().position.bishopAttacks(s), slowBishop(s, occupied))
                << s << " " << occupied;
        }
    }
}

TEST_F(BitboardTest, SliderEdgeCases) {
    Position& position = testEngine().position;
    setOccupancy(0);
    // On an empty board a rook sees 7 squares along its rank and 7 along its file from anywhere.
    for (Square s = 0; s < 64; ++s)
        EXPECT_EQ(popCount(position.rookAttacks(s)), 14) << s;
    const Square d4 = at(3, 3);
    // From d4 the four diagonals hold 4 squares towards h8 and 3 in each other direction.
    EXPECT_EQ(popCount(position.bishopAttacks(d4)), 13);

    // A blocker belongs to the attack set, the squares behind it do not.
    const Square d1 = at(3, 0);
    setOccupancy(bit(at(3, 5)));
    const Bitboard rook = position.rookAttacks(d1);
    for (int r = 1; r <= 5; ++r)
        EXPECT_TRUE(rook & bit(at(3, r))) << r;
    EXPECT_FALSE(rook & bit(at(3, 6)));
    EXPECT_FALSE(rook & bit(d1));

    // The own square's occupant does not matter.
    setOccupancy(bit(d4));
    EXPECT_EQ(popCount(position.bishopAttacks(d4)), 13);
    EXPECT_EQ(popCount(position.rookAttacks(d4)), 14);
}

TEST_F(BitboardTest, DiagonalTablesIgnoreTheOtherDiagonalInTheirByte) {
    // Every entry depends only on the bits of the square's own diagonal, so a
    // lookup can pass a whole byte shared by two short diagonals.
    for (Square s = 0; s < 64; ++s) {
        Bitboard ownH1A8 = 0, ownA1H8 = 0;
        for (Square t = 0; t < 64; ++t) {
            // Squares with equal file minus rank share this diagonal, and equal sums share the
            // other. Masking with 7 keeps the bit within the byte: h8 is alone, so its mask is 1,
            // while the g1 diagonal uses bits 1 to 7.
            if ((t & 7) - (t >> 3) == (s & 7) - (s >> 3)) ownH1A8 |= bit(rotIndexH1A8[t] & 7);
            if ((t & 7) + (t >> 3) == (s & 7) + (s >> 3)) ownA1H8 |= bit(rotIndexA1H8[t] & 7);
        }
        for (int o = 0; o < 256; ++o) {
            ASSERT_EQ(diagAttacksH1A8[s][o], diagAttacksH1A8[s][o & ownH1A8]) << s << " " << o;
            ASSERT_EQ(diagAttacksA1H8[s][o], diagAttacksA1H8[s][o & ownA1H8]) << s << " " << o;
        }
    }
    for (int o = 0; o < 256; ++o)
        EXPECT_EQ(diagAttacksH1A8[56][o], 0u) << o;

    // h8 with the whole g1 diagonal occupied: only the long diagonal reaches
    // out, up to d4 where it crosses the g1 diagonal.
    setOccupancy(setOf({1, 10, 19, 28, 37, 46, 55, 56}));
    EXPECT_EQ(testEngine().position.bishopAttacks(56), setOf({49, 42, 35, 28}));
}

TEST_F(BitboardTest, RotationChunksRebuildTheDiagonalBoards) {
    for (Bitboard b : sampleOccupancies()) {
        Bitboard h1a8 = 0, a1h8 = 0;
        for (int k = 0; k < 4; ++k) {
            // Each table turns one 16-bit slice of the board into that slice's part of the rotated
            // board, and the four parts are ORed together.
            h1a8 |= rotateChunkH1A8[k][(b >> (16 * k)) & 0xFFFF];
            a1h8 |= rotateChunkA1H8[k][(b >> (16 * k)) & 0xFFFF];
        }
        EXPECT_EQ(h1a8, rotate(b, rotIndexH1A8));
        EXPECT_EQ(a1h8, rotate(b, rotIndexA1H8));
    }
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i) {
            // Bit i of chunk k is square 16 * k + i, so k = 3, i = 8 is h8. Single bits show which
            // entry is wrong when a rebuilt board differs.
            EXPECT_EQ(rotateChunkH1A8[k][1 << i], bit(rotIndexH1A8[16 * k + i]));
            EXPECT_EQ(rotateChunkA1H8[k][1 << i], bit(rotIndexA1H8[16 * k + i]));
        }
}

TEST_F(BitboardTest, FileByteReadsTheFileFromRankOneUp) {
    for (Bitboard b : sampleOccupancies())
        for (int f = 0; f < 8; ++f) {
            int expected = 0;
            // Bit k of the byte stands for rank k + 1, and f counts from the h-file as in the
            // square number.
            for (int k = 0; k < 8; ++k)
                if (b & bit(f + 8 * k)) expected |= 1 << k;
            ASSERT_EQ(fileByte(b, f), expected) << b << " " << f;
        }
    EXPECT_EQ(fileByte(bit(7) | bit(63), 7), 0x81); // a1 and a8
    EXPECT_EQ(fileByte(~Bitboard{0}, 3), 0xFF);
}

} // namespace
} // namespace vardel
