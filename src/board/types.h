// Basic chess types shared by every subsystem.
//
// Squares are numbered 8 * rank + (7 - file) with rank 0 = White's first rank
// and file 0 = the a-file, so h1 = 0, a1 = 7, h8 = 56, a8 = 63 and the file
// index (square & 7) counts from the h-file:
//
//     a8 63 62 61 60 59 58 57 56 h8
//     ...
//     a1  7  6  5  4  3  2  1  0 h1
#pragma once

#include <cstdint>

namespace vardel {

using Square = int;
using Bitboard = std::uint64_t;
// The 64-bit Zobrist key; the book file and the transposition table keep it
// as its low and high 32-bit halves.
using HashKey = std::uint64_t;

inline constexpr Square NO_SQUARE = -1;

inline constexpr std::uint32_t keyLow(HashKey key) {
    return static_cast<std::uint32_t>(key);
}
inline constexpr std::uint32_t keyHigh(HashKey key) {
    return static_cast<std::uint32_t>(key >> 32);
}

inline constexpr int WHITE = 0;
inline constexpr int BLACK = 1;

// Piece codes: type plus colour, the colour in bit 0.
enum Piece : int {
    WHITE_PAWN = 0,
    BLACK_PAWN = 1,
    WHITE_KNIGHT = 2,
    BLACK_KNIGHT = 3,
    WHITE_BISHOP = 4,
    BLACK_BISHOP = 5,
    WHITE_QUEEN = 6,
    BLACK_QUEEN = 7,
    WHITE_KING = 8,
    BLACK_KING = 9,
    WHITE_ROOK = 10,
    BLACK_ROOK = 11,
};
inline constexpr int PIECE_CODES = 12;

// Piece types are the even codes: PAWN + colour gives the piece code.
inline constexpr int PAWN = 0;
inline constexpr int KNIGHT = 2;
inline constexpr int BISHOP = 4;
inline constexpr int QUEEN = 6;
inline constexpr int KING = 8;
inline constexpr int ROOK = 10;

inline constexpr int pieceColour(int code) {
    return code & 1;
}
inline constexpr int pieceType(int code) {
    return code & ~1;
}

inline constexpr int PIECE_VALUE[PIECE_CODES] = {100, 100, 325, 325, 325, 325,
                                                 975, 975, 0,   0,   500, 500};

inline constexpr int rankOf(Square s) {
    return s >> 3;
}
inline constexpr int fileIndexOf(Square s) {
    return s & 7;
}

enum GamePhase : int { OPENING = 0, MIDDLEGAME = 1, EARLY_ENDGAME = 2, ENDGAME = 3 };
inline constexpr int PHASE_COUNT = 4;

// Scores, from the side to move's point of view, in centipawns.
inline constexpr int MATE_SCORE = 30200;
inline constexpr int MATE_BOUND = 30100;
inline constexpr int WIN_BOUND = 30000;
inline constexpr int ABORT_SCORE = 9999999;
// Depths are in hundredths of a ply.
inline constexpr int PLY = 100;

} // namespace vardel
