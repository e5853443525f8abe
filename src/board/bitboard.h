// Bitboard primitives and the attack, mask and rotation tables.
//
// All tables are filled at start-up (initBitTables, then initAttackTables after
// the Zobrist keys) and are read-only afterwards; both threads read them freely.
//
// Rotated occupancy layouts (bit k of each byte = the line's square of file index
// k, or rank k for files):
//   occupiedRot90  byte f holds file index f, bit k = rank k
//   occupiedH1A8   the h1-a8 diagonal with file index - rank = e lies in byte (-e mod 8)
//   occupiedA1H8   the a1-h8 diagonal with file index + rank = 7 + e lies in byte (e mod 8)
#pragma once

#include "board/types.h"

#include <bit>
#include <cstdint>

namespace vardel {

extern Bitboard squareBit[64];
extern std::uint8_t popCount16[65536];
extern int squareDistance[64][64]; // rank distance + file distance
extern Bitboard rankMask[8];
extern Bitboard fileMask[8]; // index 0 = h-file, 7 = a-file
extern Bitboard kingAttacks[64];
extern Bitboard knightAttacks[64];
extern Bitboard aheadSquares[64][2]; // [s][0] the next rank up, [s][1] the next rank down
extern Bitboard rankAttacks[64][256];
extern Bitboard fileAttacks[64][256];
extern Bitboard diagAttacksH1A8[64][256];
extern Bitboard diagAttacksA1H8[64][256];
extern const int rotIndex90[64];
extern const int rotIndexH1A8[64];
extern const int rotIndexA1H8[64];
extern Bitboard rotateChunkH1A8[4][65536];
extern Bitboard rotateChunkA1H8[4][65536];

void initBitTables();
void initAttackTables();

// The results match a 16-bit-table count and a half-by-half scan; the
// processor instructions give the same answers.
inline int popCount(Bitboard b) {
    return std::popcount(b);
}
inline Square lowestSquare(Bitboard b) {
    return b ? std::countr_zero(b) : NO_SQUARE;
}
inline Square highestSquare(Bitboard b) {
    return b ? 63 - std::countl_zero(b) : NO_SQUARE;
}

// Bit k of the result is bit (fileIndex + 8k) of b: the file read from rank 0 up.
std::uint8_t fileByte(Bitboard b, int fileIndex);

} // namespace vardel
